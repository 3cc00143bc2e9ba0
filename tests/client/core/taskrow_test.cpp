// A task row's logic without windows: the names above the paths, the date and count rules,
// progress drawn only by the timer, the finished task's result from the queue, icons, arrows,
// backgrounds and the enabled check box.
#include <deque>

#include "ClientTestSupport.h"
#include "client/core/FolderDisplayName.h"
#include "client/core/MainWindowIds.h"
#include "client/core/RowRequests.h"
#include "client/core/TaskRowPresenter.h"
#include "platform/text/Format.h"
#include "ui/core/FakeDialogItems.h"
#include "ui/core/LayoutMetrics.h"

using namespace clienttest;
using namespace task_row;

namespace {

// Plays the row's window. Setters keep only the last value they were given and the icon map keeps
// the last name per control, so a test reads the state after the call it has just made; selections
// and redraws are counted, not overwritten.
class RecordingView : public ITaskRowView {
public:
    std::int32_t background = 0;
    std::uint32_t color = 0;
    std::map<std::int32_t, std::string> icons;
    bool timer = false;
    int selections = 0;
    int invalidations = 0;
    void setBackground(std::int32_t id) override { background = id; }
    void setNameColor(std::uint32_t rgb) override { color = rgb; }
    void showFolderIcon(std::int32_t id, const std::u16string& name) override { icons[id] = u8(name); }
    void startProgressTimer() override { timer = true; }
    void stopProgressTimer() override { timer = false; }
    void selectInList() override { ++selections; }
    void invalidate() override { ++invalidations; }
};

// Plays the main window's side. Requests become strings in the order they arrive, so one
// comparison checks their order and arguments; results are kept whole because the tests look at
// their fields.
class RecordingRequests : public IRowRequests {
public:
    std::vector<std::string> calls;
    std::vector<_UI_ITEM_RESULT> results;
    // What an enable request gets back. A test sets E_FAIL here to play a main window that
    // refuses; the request is recorded either way.
    HRESULT enableAnswer = S_OK;
    HRESULT onItemEnable(const _UI_ITEM_ENABLE& r) override {
        calls.push_back("enable:" + u8(r.taskName) + ":" + std::to_string(r.enabled));
        return enableAnswer;
    }
    HRESULT onItemSyncResult(const _UI_ITEM_RESULT& r) override {
        results.push_back(r);
        return S_OK;
    }
    HRESULT onItemEdit(std::int32_t no) override { return note("edit", no); }
    // This request carries no task number, so it is noted with 0 and shows up as "remove:0"
    // whatever the row's task is.
    HRESULT onItemRemove() override { return note("remove", 0); }
    HRESULT onItemRestore(std::int32_t no) override { return note("restore", no); }
    HRESULT onItemLog(std::int32_t no) override { return note("log", no); }

private:
    HRESULT note(const std::string& what, std::int32_t no) {
        calls.push_back(what + ":" + std::to_string(no));
        return S_OK;
    }
};

class TaskRowTest : public ::testing::Test {
protected:
    EnglishUiFile texts;
    FakeDialogItems items;
    RecordingView view;
    RecordingRequests requests;
    std::deque<_DUVA_TASK_RESULT> queue;
    std::map<std::string, std::string> iconOfPath;  // what the icon lookup says of a path
    // Declared last and so destroyed first, while the queue and the icon map that its
    // environment's lambdas reach through this still exist.
    std::unique_ptr<TaskRowPresenter> row;

    void SetUp() override {
        TaskRowEnvironment env;
        // Dates appear as "t" and the raw seconds, 1000 as "t1000", so the expected texts depend
        // on neither time zone nor locale.
        env.dateText = [](std::int64_t t) { return platform::format(u"t%lld", static_cast<long long>(t)); };
        // Takes one result off the front, oldest first. On an empty queue it returns false and
        // leaves r as it was.
        env.popResult = [this](_DUVA_TASK_RESULT& r) {
            if (queue.empty()) return false;
            r = queue.front();
            queue.pop_front();
            return true;
        };
        // Looks the whole path up as it stands, trailing slash included. A path without an entry
        // gets a code other than S_OK and no icon name; the row is then expected to fall back to
        // "folder".
        env.folderIcon = [this](const std::u16string& path, _FOLDER_ICON& icon) -> HRESULT {
            auto it = iconOfPath.find(u8(path));
            if (it == iconOfPath.end()) return 13;  // no such folder
            icon.iconFile = u16(it->second);
            return S_OK;
        };
        row = std::make_unique<TaskRowPresenter>(items, view, requests, std::move(env));
        // The texts are loaded before initUI. A failure here ends SetUp at once, and the test body
        // is then not run.
        ASSERT_EQ(row->loadUIStrings(), S_OK);
        row->initUI();
    }

    // An enabled local file task, number 4, that has never run and copies from folder 1 to folder
    // 2. Tests change only the fields they are about. One folder ends in a slash and the other
    // does not, so the names above the paths cover both forms.
    static _UI_TASK_ENTRY fileTask() {
        _UI_TASK_ENTRY e;
        e.info.taskName = u"Docs";
        e.info.taskNo = 4;
        e.info.enabled = 1;
        e.info.dataType = 1;
        e.info.transferType = 1;
        e.info.direction = 2;
        e.info.folder1 = u"/home/u/Docs/";
        e.info.folder2 = u"/media/backup";
        e.modifyTime = 1000;
        e.lastSyncTime = uiTimeNever();
        return e;
    }
    std::string text(std::int32_t id) const { return u8(items.itemText(id)); }
    // Builds the expected count from the same UI text the row uses, so a change of wording in the
    // language file does not break the tests.
    static std::string count(int n) { return u8(platform::format(u16(uiText("DLG_MAIN", "DLG_MAIN_COMPLETE")), n)); }
};

} // namespace

// The flag picks the separator: a slash for file folders, a backslash for mail folders. So
// "Old/2023" stays whole as a mail folder, and "a\b" stays whole as a file folder. A leading
// computer name is skipped first, which leaves "/" for the bare root of pc2.
TEST(FolderDisplayName, TheLastComponentByTheFoldersOwnSeparator) {
    struct Case {
        const char16_t* path;
        bool mail;
        const char16_t* shown;
    };
    const Case cases[] = {
        {u"/home/u/Docs/", false, u"Docs"},
        {u"/", false, u"/"},
        {u"/home/u/a\\b", false, u"a\\b"},  // a backslash belongs to a file name
        {u"Personal Folders\\Inbox", true, u"Inbox"},
        {u"Personal Folders", true, u"Personal Folders"},
        {u"Personal Folders\\Old/2023", true, u"Old/2023"},
        {u"\\\\pc2\\/srv/share", false, u"share"},
        {u"\\\\pc2\\/", false, u"/"},
        {u"\\\\pc2\\Personal Folders\\Inbox", true, u"Inbox"},
        {u"", false, u""},
    };
    for (const Case& c : cases) EXPECT_EQ(folderDisplayName(c.path, c.mail), c.shown) << u8(c.path);
}

// The date is that of the later event. The count belongs to the last run, so it shows only if that
// run is strictly later than the last change: a run at 3000 after an edit at 2000 shows it, while
// 2000 against 2000 hides it.
TEST_F(TaskRowTest, TheDateAndTheCountFollowTheLastRunAndTheLastChange) {
    struct Case {
        const char* what;
        std::int64_t lastSync, modify;
        std::string date;
        bool countShown;
    };
    const std::int64_t never = uiTimeNever();
    const Case cases[] = {
        {"never ran", never, 1000, "t1000", false},
        {"edited after its run", 2000, 3000, "t3000", false},
        {"ran after the edit", 3000, 2000, "t3000", true},
        {"ran in the second of the edit", 2000, 2000, "t2000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _UI_TASK_ENTRY e = fileTask();
        e.lastSyncTime = c.lastSync;
        e.modifyTime = c.modify;
        // The same non-zero count in each case, so a hidden count can only come from the two
        // times.
        e.itemsCompleted = 7;
        row->setTaskEntry(e);
        EXPECT_EQ(text(IDC_DATE), c.date);
        EXPECT_TRUE(items.isItemVisible(IDC_DATE));
        EXPECT_EQ(items.isItemVisible(IDC_COUNT), c.countShown);
        if (c.countShown) {
            EXPECT_EQ(text(IDC_COUNT), count(7));
        }
    }
    // The entries differ only in their times, so these hold for the last one as for the others.
    // The name drops the trailing slash of folder 1 while the path line keeps it.
    EXPECT_EQ(text(IDC_NAME), "Docs");
    EXPECT_EQ(text(IDC_NAME1), "Docs");
    EXPECT_EQ(text(IDC_PATH1), "/home/u/Docs/");
    EXPECT_EQ(text(IDC_NAME2), "backup");
    EXPECT_EQ(items.check(IDC_ENABLED), 1);
}

TEST_F(TaskRowTest, ProgressMessagesOnlyStoreAndTheTimerDrawsTheLatest) {
    row->setTaskEntry(fileTask());
    row->startTaskProgress();
    EXPECT_TRUE(view.timer);
    EXPECT_EQ(view.selections, 1);
    EXPECT_EQ(text(IDC_STATUS), uiText("DLG_MAIN", "DLG_MAIN_PROC"));
    EXPECT_TRUE(items.isItemVisible(IDC_PROGRESS));
    EXPECT_FALSE(items.isItemVisible(IDC_DATE));
    EXPECT_EQ(text(IDC_COUNT), count(0));
    // Taken after the start, so redraws caused by starting are not held against the progress
    // messages.
    const int invalidations = view.invalidations;
    // The last message carries 500 * 20 = 10000 and a count of 500. None of the 500 may move the
    // bar, change the text or ask for a redraw; a single timer tick then jumps straight to the
    // last values.
    for (int i = 1; i <= 500; ++i) row->updateTaskProgress(i * 20, static_cast<std::uint32_t>(i));
    EXPECT_EQ(items.itemPos(IDC_PROGRESS), 0);
    EXPECT_EQ(text(IDC_COUNT), count(0));
    EXPECT_EQ(view.invalidations, invalidations);
    row->onTimer();
    EXPECT_EQ(items.itemPos(IDC_PROGRESS), 10000);
    EXPECT_EQ(text(IDC_COUNT), count(500));
}

TEST_F(TaskRowTest, TheFinishedTaskSendsThePoppedResultAndAnEmptyQueueSendsNothing) {
    row->setTaskEntry(fileTask());
    row->startTaskProgress();
    // With nothing queued the row still stops its timer and hides the bar, but it has no result to
    // send on.
    row->onTaskFinished();
    EXPECT_TRUE(requests.results.empty());
    EXPECT_FALSE(view.timer);
    EXPECT_FALSE(items.isItemVisible(IDC_PROGRESS));

    // Starts again so that the timer runs and the bar shows; otherwise the checks after the second
    // finish would hold already.
    row->startTaskProgress();
    queue.push_back(_DUVA_TASK_RESULT{1710000000, 12});
    queue.push_back(_DUVA_TASK_RESULT{1720000000, 3});
    row->onTaskFinished();
    ASSERT_EQ(requests.results.size(), 1u);
    EXPECT_EQ(requests.results[0].taskName, u"Docs");
    EXPECT_EQ(requests.results[0].finishTime, 1710000000);
    EXPECT_EQ(requests.results[0].itemsCompleted, 12);
    EXPECT_EQ(queue.size(), 1u);  // one result per message
    EXPECT_FALSE(view.timer);
    EXPECT_FALSE(row->running());
    EXPECT_EQ(text(IDC_STATUS), uiText("DLG_MAIN", "DLG_MAIN_UPDATE"));
    // The date and the count come from the popped result, not from the entry or a clock.
    EXPECT_EQ(text(IDC_DATE), "t1710000000");
    EXPECT_EQ(text(IDC_COUNT), count(12));
    EXPECT_TRUE(items.isItemVisible(IDC_COUNT));
    EXPECT_FALSE(items.isItemVisible(IDC_PROGRESS));
}

TEST_F(TaskRowTest, IconsComeFromTheLookupAndARemoteRecordOnlyWhenItNamesOneOfItsNames) {
    iconOfPath = {{"/home/u/Docs/", "folder-documents"}, {"\\\\pc2\\/srv/share", "folder-remote"}};
    // The second folder's icon can come from the task's record or from the lookup. A remote record
    // wins only with a known icon name: "user-home" beats the lookup's "folder-remote", while
    // "../../etc/evil" and an empty record both give way to it.
    struct Case {
        const char* what;
        std::int32_t transfer;
        const char16_t* folder2;
        const char16_t* record;
        std::string icon2;
    };
    const Case cases[] = {
        {"local, missing", 1, u"/gone", u"", "folder"},
        {"remote with a known name", 2, u"\\\\pc2\\/srv/share", u"user-home", "user-home"},
        {"remote with a name of its own", 2, u"\\\\pc2\\/srv/share", u"../../etc/evil", "folder-remote"},
        {"remote without a record", 2, u"\\\\pc2\\/srv/share", u"", "folder-remote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _UI_TASK_ENTRY e = fileTask();
        e.info.transferType = c.transfer;
        e.info.folder2 = c.folder2;
        e.info.folder2Icon = {c.record, 0};
        row->setTaskEntry(e);
        row->updateIcons();
        EXPECT_EQ(view.icons[IDC_ICON1], "folder-documents");
        EXPECT_EQ(view.icons[IDC_ICON2], c.icon2);
        EXPECT_TRUE(items.isItemVisible(IDC_ICON2));
        EXPECT_FALSE(items.isItemVisible(IDC_MAIL2));
    }
    // A mail task shows the mail pictures in place of both folder icons, and its folder name is
    // cut at the backslash.
    _UI_TASK_ENTRY mail = fileTask();
    mail.info.dataType = 2;
    mail.info.folder1 = u"Personal Folders\\Inbox";
    row->setTaskEntry(mail);
    row->updateIcons();
    EXPECT_EQ(text(IDC_NAME1), "Inbox");
    EXPECT_TRUE(items.isItemVisible(IDC_MAIL1));
    EXPECT_TRUE(items.isItemVisible(IDC_MAIL2));
    EXPECT_FALSE(items.isItemVisible(IDC_ICON1));
    EXPECT_FALSE(items.isItemVisible(IDC_ICON2));
}

TEST_F(TaskRowTest, TheDirectionShowsOneArrowAndAnUnknownOneLeavesThem) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {1, IDC_ARROW_BOTH}, {2, IDC_ARROW_1_TO_2}, {3, IDC_ARROW_2_TO_1}};
    for (const auto& [direction, shown] : cases) {
        _UI_TASK_ENTRY e = fileTask();
        e.info.direction = direction;
        row->setTaskEntry(e);
        row->updateIcons();
        for (std::int32_t id : {IDC_ARROW_1_TO_2, IDC_ARROW_2_TO_1, IDC_ARROW_BOTH})
            EXPECT_EQ(items.isItemVisible(id), id == shown) << direction << " " << id;
    }
    // The loop ended with direction 3, so its arrow is still the visible one; direction 0 must not
    // touch it. Reordering the cases above changes what this last check has to expect.
    _UI_TASK_ENTRY e = fileTask();
    e.info.direction = 0;
    row->setTaskEntry(e);
    row->updateIcons();
    EXPECT_TRUE(items.isItemVisible(IDC_ARROW_2_TO_1));
}

TEST_F(TaskRowTest, SelectionAndTheEnabledStateChooseTheBackgroundAndTheButtons) {
    _UI_TASK_ENTRY e = fileTask();
    e.info.enabled = 0;
    row->setTaskEntry(e);
    EXPECT_EQ(view.background, BACK_DISABLED);
    EXPECT_EQ(items.check(IDC_ENABLED), 0);
    // Selection outranks the enabled state: the disabled row turns to the selected background, and
    // the enabled entry set later does not change that. Only deselecting brings the enabled
    // state's own background out.
    row->onRowSelected();
    EXPECT_EQ(view.background, BACK_SELECTED);
    for (std::int32_t id : {IDC_EDIT, IDC_REMOVE, IDC_RESTORE, IDC_LOG}) EXPECT_TRUE(items.isItemVisible(id));
    row->setTaskEntry(fileTask());
    EXPECT_EQ(view.background, BACK_SELECTED);
    row->onRowDeselected();
    EXPECT_EQ(view.background, BACK_ENABLED);
    for (std::int32_t id : {IDC_EDIT, IDC_REMOVE, IDC_RESTORE, IDC_LOG}) EXPECT_FALSE(items.isItemVisible(id));
}

TEST_F(TaskRowTest, TheCheckBoxAsksTheMainWindowAndARefusalKeepsTheColour) {
    row->setTaskEntry(fileTask());
    // Clears what setTaskEntry may have set, so a colour other than 0 afterwards can only come
    // from the click.
    view.color = 0;
    // The box already has its new state when the click handler runs, and the request carries that
    // state: 0 here, hence "enable:Docs:0".
    items.setCheck(IDC_ENABLED, 0);
    requests.enableAnswer = E_FAIL;
    row->onEnableClicked();
    EXPECT_EQ(requests.calls, (std::vector<std::string>{"enable:Docs:0"}));
    EXPECT_EQ(view.color, 0u);
    EXPECT_FALSE(row->disabled());
    // The click selects the row even though the request was refused.
    EXPECT_EQ(view.selections, 1);

    requests.enableAnswer = S_OK;
    row->onEnableClicked();
    EXPECT_EQ(view.color, 0xC8C8C8u);
    EXPECT_TRUE(row->disabled());
    // Deselects first, since the selected background would hide the disabled one.
    row->onRowDeselected();
    EXPECT_EQ(view.background, BACK_DISABLED);
    items.setCheck(IDC_ENABLED, 1);
    row->onEnableClicked();
    EXPECT_EQ(view.color, 0xFFFFFFu);
}

TEST_F(TaskRowTest, TheButtonsSendTheirRequestsWithTheTaskNumber) {
    row->setTaskEntry(fileTask());
    for (std::int32_t id : {IDC_EDIT, IDC_REMOVE, IDC_RESTORE, IDC_LOG}) row->onButton(id);
    EXPECT_EQ(requests.calls, (std::vector<std::string>{"edit:4", "remove:0", "restore:4", "log:4"}));
    EXPECT_EQ(text(IDC_EDIT), uiText("DLG_MAIN", "DLG_BTN_EDIT"));
    // The switch covers the enabled check box as well as the four buttons.
    row->enableButtons(false);
    for (std::int32_t id : {IDC_ENABLED, IDC_EDIT, IDC_REMOVE, IDC_RESTORE, IDC_LOG}) EXPECT_FALSE(items.isItemEnabled(id));
}
