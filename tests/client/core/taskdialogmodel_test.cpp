// The task dialog's logic over in-memory controls: names, folders, mail kinds, the restore-point
// question, what the type combos clear and enable, drops, the options it hands on, and what an
// OK leaves for the UI manager to carry out.
#include <sys/stat.h>
#include <unistd.h>

#include "ClientTestSupport.h"
#include "client/core/TaskDialogIds.h"
#include "client/core/TaskDialogRules.h"
#include "client/core/TaskEditApply.h"
#include "client/core/TaskNameList.h"
#include "engine/schedule/SchedulerMessenger.h"
#include "engine/taskstore/SyncTaskManager.h"
#include "platform/fs/FileInfo.h"
#include "platform/ini/IniFile.h"
#include "ui/core/FakeDialogItems.h"

using namespace clienttest;
using namespace task_dialog;
namespace pw = platform::window;

namespace {

constexpr std::int64_t kNow = 1709460000;  // 2024-03-03 10:00:00 UTC

// Public: the table of cases reaches into the fixture.
class TaskDialogTest : public ::testing::Test {
public:
    // Points the home directory at a place of the test's own, so the task store and the scheduler
    // file written by the tests do not touch the user's.
    testenv::ScopedHome home;
    // Fixed to UTC because the tests compare dates and times of day as text. The C library takes
    // the zone over at the tzset call in SetUp.
    testenv::ScopedEnv env{std::map<std::string, std::optional<std::string>>{{"TZ", "UTC"}}};
    testenv::TempDir data;
    clienttest::ScriptedPrompt prompt;
    FakeDialogItems items;
    RecordedIcons icons;
    // Read through a callback, so it holds whatever the test has set at the moment the model asks.
    bool outlook = true;
    std::int32_t restorePoints = 0;
    std::vector<std::uint32_t> restoreChecks;
    // Copied into the environment by open, so a test has to fill it before opening the dialog.
    platform::fs::MountTable mounts;
    // Declared last and so destroyed first, because it refers to the controls and icons above it.
    std::unique_ptr<TaskDialogModel> model;

    void SetUp() override {
        ::tzset();
        // The list of names in use is shared by the whole process, so names left by an earlier
        // test would make a new one look taken.
        taskNameList().clear();
        testenv::makeDirs(data / "a");
        testenv::makeDirs(data / "b");
    }

    std::u16string dir(const std::string& rel) const { return u16(data / rel); }

    // Replaces the model with a fresh one over the same controls. The controls are not cleared
    // here, so a test that opens the dialog repeatedly and needs a clean start resets items first.
    void open(std::int32_t mode, const _UI_TASK_INFO& info, std::int32_t counter = 7) {
        TaskDialogEnvironment e;
        e.outlookInstalled = [this] { return outlook; };
        // Answers from restorePoints and notes the task number asked about, so no real points are
        // needed for the question.
        e.restorePointsExist = [this](std::uint32_t taskNo, std::int32_t& exists) {
            restoreChecks.push_back(taskNo);
            exists = restorePoints;
            return S_OK;
        };
        e.mounts = mounts;
        e.programPath = u"/opt/duva/DuvaUtil";
        e.now = [] { return kNow; };
        model = std::make_unique<TaskDialogModel>(items, icons, pw::WindowHandle{}, std::move(e));
        ASSERT_EQ(model->setup(mode, info, counter), S_OK);
        ASSERT_EQ(model->initUI(), S_OK);
    }
    // A new local file task as the UI manager would hand it over. The number 7 matches the default
    // counter of open.
    void openAdd() {
        _UI_TASK_INFO info;
        info.taskName = u"Task7";
        info.taskNo = 7;
        info.dataType = 1;
        info.transferType = 1;
        open(TASK_DIALOG_ADD, info);
    }
    // A stored file task that keeps restore points.
    _UI_TASK_INFO storedTask() const {
        _UI_TASK_INFO info;
        info.taskName = u"Mine";
        info.taskNo = 4;
        info.dataType = 1;
        info.transferType = 1;
        info.enabled = 0;
        info.folder1 = dir("a");
        info.folder2 = dir("b");
        info.direction = SYNC_DIRECTION_BOTH;
        info.options = defaultTaskOptions(kNow);
        // With this on, turning it off or changing direction or folders can raise the
        // restore-point question, but only if restorePoints is also set.
        info.options.keepRestorePoints = 1;
        return info;
    }
    // Changes the text only. What happens on leaving a field has to be set off by the test through
    // the kill-focus methods.
    void type(std::int32_t id, const std::u16string& text) { items.setItemText(id, text); }
    void typeFolders(const std::u16string& one, const std::u16string& two) {
        type(IDC_FOLDER1, one);
        type(IDC_FOLDER2, two);
    }
    // The result is set when the dialog closes, so an empty one means it is still open.
    bool ended() const { return items.result().has_value(); }
};

} // namespace

TEST_F(TaskDialogTest, AnAddStartsFromTheNumberedNameWithDefaultIconsAndTheFirstArrow) {
    openAdd();
    // The name came in as "Task7" and is shown with a space before the number.
    EXPECT_EQ(items.itemText(IDC_TASKNAME), u"Task 7");
    EXPECT_EQ(items.itemList(IDC_DIRECTION), (std::vector<std::u16string>{u"-->", u"<--", u"<-->"}));
    EXPECT_EQ(items.itemList(IDC_DATA_TYPE).size(), 2u);
    EXPECT_EQ(items.selectedIndex(IDC_DIRECTION), 0);
    EXPECT_EQ(items.selectedIndex(IDC_DATA_TYPE), 0);
    // Index 0 is "-->", so of the three arrows only the one from Folder 1 to Folder 2 is visible.
    EXPECT_TRUE(items.isItemVisible(IDC_ARROW_1_TO_2));
    EXPECT_FALSE(items.isItemVisible(IDC_ARROW_2_TO_1));
    EXPECT_FALSE(items.isItemVisible(IDC_ARROW_BOTH));
    EXPECT_EQ(icons.shown[IDC_ICON1], "default");
    EXPECT_EQ(icons.shown[IDC_ICON2], "default");
    EXPECT_TRUE(items.isItemVisible(IDC_ICON1));
    EXPECT_FALSE(items.isItemVisible(IDC_MAIL_PICTURE1));
    EXPECT_TRUE(items.isItemEnabled(IDC_TRANSFER_TYPE));
}

TEST_F(TaskDialogTest, AnEditShowsTheTaskAndMapsItsDirection) {
    // The combo's order differs from the stored values: index 0 "-->" is 2, index 1 "<--" is 3 and
    // index 2 "<-->" is 1. Both ways of the mapping are checked, since a mismatch would change a
    // task's direction on a plain OK.
    for (auto [direction, index] : {std::pair{1, 2}, std::pair{2, 0}, std::pair{3, 1}}) {
        _UI_TASK_INFO info = storedTask();
        info.direction = direction;
        open(TASK_DIALOG_EDIT, info);
        EXPECT_EQ(items.selectedIndex(IDC_DIRECTION), index);
        EXPECT_EQ(TaskDialogModel::directionFromIndex(index), direction);
    }
    EXPECT_EQ(items.itemText(IDC_TASKNAME), u"Mine");
    EXPECT_EQ(items.itemText(IDC_NAME1), u"a");
    EXPECT_EQ(items.itemText(IDC_PATH1), dir("a"));
    EXPECT_EQ(icons.shown[IDC_ICON2], "path:" + data / "b");

    // A remote Folder 2 shows the icon its record names.
    _UI_TASK_INFO remote = storedTask();
    remote.transferType = 2;
    // The remote form is two backslashes, the computer, a backslash and then the path on that
    // computer. The name shown is the last part of that path, "share".
    remote.folder2 = u"\\\\pc2\\/srv/share";
    remote.folder2Icon = {u"folder-remote", 0};
    open(TASK_DIALOG_EDIT, remote);
    EXPECT_EQ(items.itemText(IDC_NAME2), u"share");
    // "record:" marks an icon taken from the stored record, while "path:" above marks one looked
    // up from a local folder. A remote path cannot be looked up here.
    EXPECT_EQ(icons.shown[IDC_ICON2], "record:folder-remote|\\\\pc2\\/srv/share");
    EXPECT_FALSE(items.isItemEnabled(IDC_FOLDER2));
}

TEST_F(TaskDialogTest, NameChecks) {
    struct Case {
        const char* what;
        std::u16string name;
        std::vector<std::u16string> inUse;
        bool onLeaving;
        // The string key of the one message expected. The text is looked up by it, so the cases do
        // not depend on the wording.
        const char* key;       // nullptr: accepted
        // For forbidden characters the message box carries the typed name as its caption; the
        // other refusals use the product name.
        bool nameAsCaption = false;
    };
    const std::u16string fifty(50, u'n');
    // 50 characters is the last length allowed. Names are compared with case, so "other" passes
    // beside "Other". An empty name is refused on OK but passed over when the field is merely
    // left.
    const Case cases[] = {
        {"50 characters", fifty, {}, false, nullptr},
        {"51 characters", fifty + u"n", {}, false, "DLG_TASKINFO_MSG_TASKNAME2"},
        {"a colon on leaving", u"a:b", {}, true, "DLG_TASKINFO_MSG_TASKNAME3", true},
        {"a colon on OK", u"a:b", {}, false, "DLG_TASKINFO_MSG_TASKNAME3", true},
        {"a backslash", u"a\\b", {}, false, "DLG_TASKINFO_MSG_TASKNAME3", true},
        {"a line feed", u"a\nb", {}, false, "DLG_TASKINFO_MSG_TASKNAME3", true},
        {"another task's name", u"Other", {u"Other"}, false, "DLG_TASKINFO_MSG_TASKNAME4"},
        {"another task's name on leaving", u"Other", {u"Other"}, true, "DLG_TASKINFO_MSG_TASKNAME4"},
        {"another task's name in other case", u"other", {u"Other"}, false, nullptr},
        {"its own name (not in the list)", u"Mine", {u"Other"}, false, nullptr},
        {"empty", u"", {}, false, "DLG_TASKINFO_MSG_TASKNAME1"},
        {"empty on leaving: nothing", u"", {}, true, nullptr},
        {"a name no file can have", u"..", {}, false, "DLG_TASKINFO_MSG_TASKNAME3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.shown.clear();
        // Assigning a new object keeps the address, and open then builds a new model on it, so
        // neither text nor result of the previous case survives.
        items = FakeDialogItems{};
        taskNameList() = c.inUse;
        open(TASK_DIALOG_EDIT, storedTask());
        type(IDC_TASKNAME, c.name);
        if (c.onLeaving)
            model->onNameKillFocus();
        else
            model->onOK();
        if (!c.key) {
            EXPECT_TRUE(prompt.shown.empty()) << prompt.texts()[0];
            // An accepted name closes the dialog on OK, while leaving the field never does.
            EXPECT_EQ(ended(), !c.onLeaving);
            continue;
        }
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(u8(prompt.shown[0].text), uiText("DLG_TASKINFO", c.key));
        EXPECT_EQ(prompt.shown[0].caption, c.nameAsCaption ? c.name : model->strings().productName());
        EXPECT_FALSE(ended());
    }
}

TEST_F(TaskDialogTest, LeavingTheNameTrimsIt) {
    openAdd();
    // Spaces and tabs go at both ends; the space between the words stays.
    type(IDC_TASKNAME, u"  Weekly backup \t");
    model->onNameKillFocus();
    EXPECT_EQ(items.itemText(IDC_TASKNAME), u"Weekly backup");
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(TaskDialogTest, FolderChecks) {
    testenv::makeDirs(data / "a/inner");
    testenv::makeDirs(data / "nfs");
    // A second way to reach folder a, so that equal and nested folders have to be found by their
    // resolved paths and not by the text typed.
    ASSERT_EQ(::symlink((data / "a").c_str(), (data / "link").c_str()), 0);
    std::u16string nfs;
    // The table below must hold the path as it looks after links are resolved, since the temporary
    // directory itself may lie behind one.
    ASSERT_EQ(platform::fs::resolvePath(dir("nfs"), nfs), S_OK);
    // Nothing is mounted: the table merely says that the nfs folder is on nfs4, and the check
    // believes the table.
    mounts = platform::fs::MountTable({{u"/", "ext4", "/dev/sda1"}, {nfs, "nfs4", "server:/export"}});
    struct Case {
        const char* what;
        std::u16string folder1, folder2;
        std::int32_t transfer;
        const char* key;  // nullptr: passes
        // The control that should get the focus after the message; 0 leaves the focus unchecked.
        std::int32_t focus = 0;
    };
    // Each case breaks one rule while the other folder is valid. A network file system is refused
    // for Folder 1 but accepted for Folder 2, and with transfer type 2 Folder 2 is not checked on
    // disk at all, so a path that does not exist here passes.
    const Case cases[] = {
        {"Folder 1 empty", u"", dir("b"), 1, "DLG_TASKINFO_MSG_FOLDEREMPTY1"},
        {"Folder 2 empty", dir("a"), u"", 1, "DLG_TASKINFO_MSG_FOLDEREMPTY2"},
        {"two separators at the end", dir("a") + u"//", dir("b"), 1, "DLG_TASKINFO_MSG_INVALIDPATH", IDC_FOLDER1},
        {"two separators at the end of Folder 2", dir("a"), dir("b") + u"//", 1, "DLG_TASKINFO_MSG_INVALIDPATH",
         IDC_FOLDER2},
        {"a relative path", u"a", dir("b"), 1, "DLG_TASKINFO_MSG_INVALIDPATH", IDC_FOLDER1},
        {"a line feed in a path", dir("a") + u"\nx", dir("b"), 1, "DLG_TASKINFO_MSG_INVALIDPATH", IDC_FOLDER1},
        {"Folder 1 missing", dir("none"), dir("b"), 1, "DLG_TASKINFO_MSG_FOLDERNOTEXIST1"},
        {"Folder 1 in the remote form", u"\\\\pc2\\/srv/share", dir("b"), 1, "DLG_TASKINFO_MSG_FOLDERNOTEXIST1"},
        {"Folder 1 on a network file system", dir("nfs"), dir("b"), 1, "DLG_TASKINFO_MSG_FOLDERNOTEXIST1"},
        {"local Folder 2 missing", dir("a"), dir("none"), 1, "DLG_TASKINFO_MSG_FOLDERNOTEXIST2"},
        {"local Folder 2 on a network file system", dir("a"), dir("nfs"), 1, nullptr},
        {"the same folder typed twice", dir("a"), dir("a") + u"/", 1, "DLG_TASKINFO_MSG_FOLDERSAME"},
        {"the same folder through a link", dir("a"), dir("link"), 1, "DLG_TASKINFO_MSG_FOLDERSAME"},
        {"Folder 2 inside Folder 1", dir("a"), dir("a/inner"), 1, "DLG_TASKINFO_MSG_FOLDERNESTED"},
        {"Folder 1 inside Folder 2", dir("a/inner"), dir("link"), 1, "DLG_TASKINFO_MSG_FOLDERNESTED"},
        {"a remote Folder 2 is not looked at", dir("a"), u"\\\\pc2\\/srv/a", 2, nullptr},
        {"two folders", dir("a/./inner/../"), dir("b"), 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.shown.clear();
        items = FakeDialogItems{};
        _UI_TASK_INFO info = storedTask();
        info.transferType = c.transfer;
        // Keeps the restore-point question out of it, so a message seen here comes from the folder
        // checks.
        info.options.keepRestorePoints = 0;
        open(TASK_DIALOG_EDIT, info);
        typeFolders(c.folder1, c.folder2);
        model->onOK();
        if (!c.key) {
            EXPECT_TRUE(prompt.shown.empty()) << prompt.texts()[0];
            EXPECT_TRUE(ended());
            continue;
        }
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(u8(prompt.shown[0].text), uiText("DLG_TASKINFO", c.key));
        EXPECT_FALSE(ended());
        if (c.focus) {
            EXPECT_EQ(items.focusItem(), c.focus);
        }
    }
    // What passes is kept in its plain form.
    EXPECT_EQ(model->info().folder1, dir("a"));
    EXPECT_EQ(items.itemText(IDC_FOLDER1), dir("a"));
}

TEST_F(TaskDialogTest, MailKinds) {
    // Inbox 2, Sent Items 4, other mail folders 7, Calendar 8, Contacts 9, none 14.
    const std::tuple<std::int32_t, std::int32_t, bool> cases[] = {
        {2, 4, true}, {4, 7, true}, {8, 8, true}, {8, 9, false}, {2, 8, false},
        {9, 2, false}, {14, 2, false}, {2, 14, false}, {1, 9, false}, {1, 13, true},
    };
    for (const auto& [one, two, match] : cases) EXPECT_EQ(mailKindsMatch(one, two), match) << one << " " << two;

    _UI_TASK_INFO info = storedTask();
    info.dataType = 2;
    info.transferType = 2;
    info.options.keepRestorePoints = 0;
    info.folder1 = u"Mailbox\\Calendar";
    info.folder2 = u"\\\\pc2\\Box\\Contacts";
    // 8 and 9 are Calendar and Contacts, a pair the table above refuses, so OK shows the message
    // and the dialog stays open.
    info.folder1Kind = 8;
    info.folder2Kind = 9;
    open(TASK_DIALOG_EDIT, info);
    model->onOK();
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(u8(prompt.shown[0].text), uiText("DLG_TASKINFO", "DLG_TASKINFO_ERROR_EMAIL_TYPE"));
    EXPECT_FALSE(ended());

    prompt.shown.clear();
    // Choosing a folder replaces path and kind together. With kinds 2 and 4 the same dialog now
    // passes, without being opened again.
    model->folderChosen(IDC_CHOOSE1, u"Mailbox\\Inbox", 2, nullptr);
    _FOLDER_ICON remoteIcon{u"folder-remote", 0};
    // A remote folder brings its icon record along, as it cannot be looked up here; the local one
    // passes none.
    model->folderChosen(IDC_CHOOSE2, u"\\\\pc2\\Box\\Sent Items", 4, &remoteIcon);
    EXPECT_EQ(items.itemText(IDC_NAME2), u"Sent Items");
    EXPECT_TRUE(model->onOK());
    EXPECT_EQ(model->info().folder1Kind, 2);
    EXPECT_EQ(model->info().folder2Kind, 4);
    EXPECT_EQ(model->info().folder2Icon, remoteIcon);
}

TEST_F(TaskDialogTest, SwitchingTheDataTypeClearsBothFoldersAndTheTransferTypeOnlyFolder2) {
    open(TASK_DIALOG_EDIT, storedTask());
    // Index 1 is the remote transfer type. A local Folder 2 means nothing there, so it is cleared
    // and its field locked, while the button stays on as the way to choose a folder.
    items.selectIndex(IDC_TRANSFER_TYPE, 1);
    model->onTransferTypeChange();
    EXPECT_EQ(items.itemText(IDC_FOLDER1), dir("a"));
    EXPECT_EQ(items.itemText(IDC_FOLDER2), u"");
    EXPECT_EQ(items.itemText(IDC_PATH2), u"");
    EXPECT_EQ(icons.shown[IDC_ICON2], "default");
    EXPECT_FALSE(items.isItemEnabled(IDC_FOLDER2));
    EXPECT_TRUE(items.isItemEnabled(IDC_CHOOSE2));

    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed);
        // Set before opening, since the mail choosers are available only when Outlook is
        // installed.
        outlook = installed;
        open(TASK_DIALOG_EDIT, storedTask());
        items.selectIndex(IDC_DATA_TYPE, 1);
        model->onDataTypeChange();
        EXPECT_EQ(items.itemText(IDC_FOLDER1), u"");
        EXPECT_EQ(items.itemText(IDC_FOLDER2), u"");
        // Mail tasks are remote only: the type is forced to index 1 and locked, and the folders
        // can be chosen but not typed.
        EXPECT_EQ(items.selectedIndex(IDC_TRANSFER_TYPE), 1);
        EXPECT_FALSE(items.isItemEnabled(IDC_TRANSFER_TYPE));
        EXPECT_FALSE(items.isItemEnabled(IDC_FOLDER1));
        EXPECT_FALSE(items.isItemEnabled(IDC_FOLDER2));
        EXPECT_EQ(items.isItemEnabled(IDC_CHOOSE1), installed);
        EXPECT_EQ(items.isItemEnabled(IDC_CHOOSE2), installed);
        EXPECT_TRUE(items.isItemVisible(IDC_MAIL_PICTURE1));
        EXPECT_FALSE(items.isItemVisible(IDC_ICON1));

        items.selectIndex(IDC_DATA_TYPE, 0);
        model->onDataTypeChange();
        // Back to files, the forced remote type does not stick: the combo returns to local and all
        // controls are on again, even where Outlook is missing.
        EXPECT_EQ(items.selectedIndex(IDC_TRANSFER_TYPE), 0);
        for (std::int32_t id : {IDC_TRANSFER_TYPE, IDC_FOLDER1, IDC_FOLDER2, IDC_CHOOSE1, IDC_CHOOSE2})
            EXPECT_TRUE(items.isItemEnabled(id)) << id;
        EXPECT_TRUE(items.isItemVisible(IDC_ICON1));
    }
}

TEST_F(TaskDialogTest, TheFolderButtonsOpenTheChooserOfTheTask) {
    openAdd();
    FolderChoice one = model->folderChoice(IDC_CHOOSE1);
    EXPECT_EQ(one.chooser, FolderChooser::LocalFolder);
    // The chooser's title reuses the text of the empty-folder message with a colon added.
    EXPECT_EQ(u8(one.title), uiText("DLG_TASKINFO", "DLG_TASKINFO_MSG_FOLDEREMPTY1") + ":");
    // In line with the folder checks, network places are offered for Folder 2 but not for Folder
    // 1.
    EXPECT_FALSE(one.allowNetwork);
    FolderChoice two = model->folderChoice(IDC_CHOOSE2);
    EXPECT_EQ(two.chooser, FolderChooser::LocalFolder);
    EXPECT_TRUE(two.allowNetwork);
    items.selectIndex(IDC_TRANSFER_TYPE, 1);
    model->onTransferTypeChange();
    EXPECT_EQ(model->folderChoice(IDC_CHOOSE2).chooser, FolderChooser::RemoteFiles);
    items.selectIndex(IDC_DATA_TYPE, 1);
    model->onDataTypeChange();
    // The data type decides the chooser of both buttons; the transfer type affects only the
    // second, since Folder 1 is local in either case.
    EXPECT_EQ(model->folderChoice(IDC_CHOOSE1).chooser, FolderChooser::LocalMail);
    EXPECT_EQ(model->folderChoice(IDC_CHOOSE2).chooser, FolderChooser::RemoteMail);

    // A chosen file folder: its labels and icon follow.
    items.selectIndex(IDC_DATA_TYPE, 0);
    model->onDataTypeChange();
    model->folderChosen(IDC_CHOOSE1, dir("a"), 5, nullptr);
    EXPECT_EQ(items.itemText(IDC_FOLDER1), dir("a"));
    EXPECT_EQ(items.itemText(IDC_NAME1), u"a");
    EXPECT_EQ(icons.shown[IDC_ICON1], "path:" + data / "a");
    // A typed one too, once the field is left.
    type(IDC_FOLDER2, dir("b"));
    // Typing alone does not refresh the path label and the icon; that happens when the field loses
    // the focus.
    model->onFolderKillFocus(IDC_FOLDER2);
    EXPECT_EQ(items.itemText(IDC_PATH2), dir("b"));
    EXPECT_EQ(icons.shown[IDC_ICON2], "path:" + data / "b");
}

TEST_F(TaskDialogTest, DropsLandByTheFieldUnderThem) {
    openAdd();
    model->onDrop(IDC_FOLDER1, {dir("a")});
    model->onDrop(IDC_FOLDER2, {dir("b")});
    // Neither folder field takes this drop. The folder a/x does not exist, so the missing message
    // also shows that the path was not even looked at.
    model->onDrop(IDC_TASKNAME, {dir("a/x")});
    EXPECT_EQ(items.itemText(IDC_FOLDER1), dir("a"));
    EXPECT_EQ(items.itemText(IDC_FOLDER2), dir("b"));
    EXPECT_TRUE(prompt.shown.empty());
    model->onDrop(IDC_FOLDER2, {dir("missing")});
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(u8(prompt.shown[0].text), uiText("DLG_TASKINFO", "DLG_TASKINFO_MSG_INVALIDPATH"));
    // A refused drop leaves the field with the folder it had.
    EXPECT_EQ(items.itemText(IDC_FOLDER2), dir("b"));

    // Folder 2 of a remote file task is only chosen on the remote PC.
    items.selectIndex(IDC_TRANSFER_TYPE, 1);
    model->onTransferTypeChange();
    model->onDrop(IDC_FOLDER2, {dir("b")});
    // The change of transfer type had emptied the field, and the drop does not fill it again.
    EXPECT_EQ(items.itemText(IDC_FOLDER2), u"");
    // Mail tasks take no drops.
    items.selectIndex(IDC_DATA_TYPE, 1);
    model->onDataTypeChange();
    model->onDrop(IDC_FOLDER1, {dir("a")});
    EXPECT_EQ(items.itemText(IDC_FOLDER1), u"");
}

TEST_F(TaskDialogTest, TheOptionsSheetStartsFromItsDefaultsOncePerDataTypeInAddMode) {
    openAdd();
    OptionsRequest first = model->optionsRequest();
    // In add mode the first opening for a data type asks the sheet for its own defaults; once
    // options were accepted, they are handed back as they are.
    EXPECT_TRUE(first.useDefaults);
    EXPECT_EQ(first.dataType, 1);
    EXPECT_EQ(first.taskNo, 7);
    _UI_TASK_OPTIONS chosen = defaultTaskOptions(kNow);
    chosen.patternList = u"*.txt";
    model->optionsAccepted(chosen);
    OptionsRequest again = model->optionsRequest();
    EXPECT_FALSE(again.useDefaults);
    EXPECT_EQ(again.options.patternList, u"*.txt");
    items.selectIndex(IDC_DATA_TYPE, 1);
    model->onDataTypeChange();
    // Changing to mail starts over, so the file filter "*.txt" is not carried into a mail task.
    EXPECT_TRUE(model->optionsRequest().useDefaults) << "not opened for mail tasks yet";

    open(TASK_DIALOG_EDIT, storedTask());
    OptionsRequest edit = model->optionsRequest();
    // A stored task always brings its own options at the first opening, as defaults would
    // overwrite what the user had saved.
    EXPECT_FALSE(edit.useDefaults);
    EXPECT_EQ(edit.options.keepRestorePoints, 1);
}

TEST_F(TaskDialogTest, TheRestorePointQuestion) {
    struct Case {
        const char* what;
        std::function<void(TaskDialogTest&)> change;
        std::int32_t points;
        std::vector<int> answers;
        // Whether the question appears, whether the dialog closes, and whether the old points are
        // marked for deletion.
        bool asked, ends, deletes;
    };
    // Starts from the stored options, so keeping restore points is the only thing that differs.
    auto backupOff = [](TaskDialogTest& t) {
        _UI_TASK_OPTIONS o = t.storedTask().options;
        o.keepRestorePoints = 0;
        t.model->optionsAccepted(o);
    };
    // The question needs two things: existing points, and a change that makes them useless, which
    // is backup switched off, another direction or another folder. Filters do not count. Paths are
    // compared with case, so "B" is a new folder, while "b/" is still "b".
    const Case cases[] = {
        {"filters only", [](TaskDialogTest& t) {
             _UI_TASK_OPTIONS o = t.storedTask().options;
             o.nameFilterOn = 1;
             o.patternList = u"*.doc";
             t.model->optionsAccepted(o);
         }, 1, {}, false, true, false},
        {"backup off, answered OK", backupOff, 1, {pw::IDOK}, true, true, true},
        {"backup off, answered Cancel", backupOff, 1, {pw::IDCANCEL}, true, false, false},
        {"backup off without points", backupOff, 0, {}, false, true, false},
        {"another direction", [](TaskDialogTest& t) { t.items.selectIndex(IDC_DIRECTION, 0); }, 1, {pw::IDOK}, true,
         true, true},
        {"Folder 2 in another case", [](TaskDialogTest& t) {
             testenv::makeDirs(t.data / "B");
             t.type(IDC_FOLDER2, t.dir("B"));
         }, 1, {pw::IDOK}, true, true, true},
        {"the same folder with a trailing separator", [](TaskDialogTest& t) { t.type(IDC_FOLDER2, t.dir("b") + u"/"); },
         1, {}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.shown.clear();
        // One scripted answer for each question expected, and none where no question may come.
        prompt.answers.assign(c.answers.begin(), c.answers.end());
        items = FakeDialogItems{};
        restorePoints = c.points;
        open(TASK_DIALOG_EDIT, storedTask());
        c.change(*this);
        model->onOK();
        EXPECT_EQ(prompt.shown.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(prompt.shown[0].type, pw::MB_OKCANCEL | pw::MB_ICONQUESTION);
        }
        EXPECT_EQ(ended(), c.ends);
        // Cancel keeps the dialog open and marks nothing. OK only records the decision; the
        // deletion is not done by the dialog.
        EXPECT_EQ(model->decisions().deleteRestorePoints, c.deletes);
    }
}

TEST_F(TaskDialogTest, AnOkLeavesTheScheduleToWriteAndTheUiManagerWritesIt) {
    CSyncTaskManager store;
    ASSERT_EQ(store.initialize(), S_OK);
    ASSERT_EQ(store.setCurrentTaskNo(7), S_OK);
    openAdd();
    _UI_TASK_OPTIONS o = defaultTaskOptions(kNow);
    o.scheduleOn = 1;
    o.dayInterval = 3;
    // Only the time of day of this value counts. Its date, 15 January, must not show up in the
    // file, where the start date comes from scheduleStartDate.
    o.timeOfDay = localTime(2024, 1, 15, 7, 5, 9);
    o.scheduleStartDate = localTime(2024, 3, 3, 12);
    model->optionsRequest();
    model->optionsAccepted(o);
    typeFolders(dir("a"), dir("b"));
    // Index 2 is "<-->", stored as SYNC_DIRECTION_BOTH.
    items.selectIndex(IDC_DIRECTION, 2);
    ASSERT_TRUE(model->onOK());
    EXPECT_EQ(items.result(), pw::IDOK);

    const _UI_TASK_INFO& info = model->info();
    EXPECT_EQ(info.taskName, u"Task 7");
    EXPECT_EQ(info.taskNo, 7);
    EXPECT_EQ(info.enabled, 1);
    EXPECT_EQ(info.direction, static_cast<std::int32_t>(SYNC_DIRECTION_BOTH));
    // A file folder has no mail kind, which is stored as 14.
    EXPECT_EQ(info.folder1Kind, 14);
    const TaskEditDecisions& d = model->decisions();
    // The counter was 7 and this task uses it, so the next free number is 8.
    EXPECT_EQ(d.maxTaskNo, 8);
    EXPECT_EQ(d.schedule.appPath, u"/opt/duva/DuvaUtil");
    EXPECT_FALSE(d.deleteRestorePoints);

    // Nothing is written by the dialog itself.
    const std::string file = home.dataHome() + "/BRIMVALE/Duvanel/2.0/Tasks/Scheduler.ini";
    // Checked before applyTaskEdit runs, to prove that OK leaves only decisions behind and that
    // the write below is what creates the file.
    EXPECT_FALSE(testenv::exists(file));

    // No scheduler runs here: the task is still stored and its section written.
    _UI_TASK_ENTRY entry;
    entry.info = info;
    _DUVA_TASK_DATA task;
    task.taskNo = 7;
    task.taskName = info.taskName;
    task.folder1 = info.folder1;
    task.folder2 = info.folder2;
    CSchedulerMessenger messenger;
    // Carries out the decisions in one call. Storing the task and writing its schedule have
    // separate results, so one can fail without hiding the other.
    const TaskEditOutcome outcome = applyTaskEdit(store, TASK_DIALOG_ADD, {}, task, d, messenger);
    EXPECT_EQ(outcome.store, S_OK);
    EXPECT_EQ(outcome.schedule, S_OK);
    EXPECT_NE(store.findTask(u"Task 7"), nullptr);
    // A key that is absent reads as "<missing>", so a failure shows which value was not written.
    auto get = [&](const char16_t* section, const char16_t* key) {
        return u8(platform::ini::readString(file, section, key).value_or(u"<missing>"));
    };
    EXPECT_EQ(get(u"Task_7", u"ActionTimeInday"), "07:05:09");
    EXPECT_EQ(get(u"Task_7", u"StartDate"), "20240303");
    // The parameter ends in the task number, which is also part of the section name, so both have
    // to come from the same task.
    EXPECT_EQ(get(u"Task_7", u"AppParam"), "/sched 7");
    EXPECT_EQ(get(u"Task_7", u"DayInterval"), "3");
    EXPECT_EQ(get(u"Task_7", u"TaskEnable"), "1");
    EXPECT_EQ(get(u"General", u"MaxTaskNO"), "8");
}

TEST_F(TaskDialogTest, OtherModesAreRefused) {
    FakeDialogItems fake;
    TaskDialogModel m(fake, icons, pw::WindowHandle{}, TaskDialogEnvironment{});
    // Only the add and edit modes are accepted; 3 and 0 make setup fail, so a default environment
    // is enough here.
    EXPECT_EQ(m.setup(3, _UI_TASK_INFO{}, 1), E_FAIL);
    EXPECT_EQ(m.setup(0, _UI_TASK_INFO{}, 1), E_FAIL);
}
