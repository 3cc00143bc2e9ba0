// The conflict questions without windows: what each shows for a record (title, lines, the date
// line, the icon and where it comes from), and the answer its buttons write into the record.
#include "engine/syncmgr/SyncTestSupport.h"

#include "client/core/ConflictAnswer.h"
#include "client/core/DeleteDlgModel.h"
#include "client/core/OverwriteDlgModel.h"
#include "platform/window/PromptService.h"
#include "ui/core/FakeDialogItems.h"

using namespace synctest;
namespace pw = platform::window;

namespace {

// Feeds hand-made conflict records to the two question models and reads the result from fake
// dialog items, so no display is needed. The display tests go through `setDlgInfo` and then
// `initDialog`, and compare each control's text and visibility with a table row. The answer tests
// press buttons through `onCommand` or `onCancel`, then let `applyConflictAnswer` turn the
// dialog's result and the model's answer into the record's two fields. One table of answers serves
// both questions, since they differ just in the value that stands for the action.
constexpr std::int64_t kTime = 1706708707;  // 2024-01-31 13:45:07 UTC
const std::u16string kDate = u"01/31/24 13:45:07";  // TZ=UTC, LC_ALL=C

// A network file system mounted at /mnt/net; everything else is local.
dataio::icons::FolderIconContext netContext() {
    dataio::icons::FolderIconContext c;
    // A fixed table keeps the local or network decision independent of the mounts of the machine
    // that runs the test.
    c.mounts = platform::fs::MountTable({{u"/", "ext4", "/dev/sda1"}, {u"/mnt/net", "nfs4", "srv:/export"}});
    return c;
}

class ConflictModels : public SyncFixture {
protected:
    dataio::icons::FolderIconContext context = netContext();
};

// One record and what the question must show for it. The first four fields after the name go into
// the record, the rest are expectations; `dataType` 2 selects the mail wording, 1 the file
// wording.
struct DeleteCase {
    const char* name;
    std::int32_t dataType;
    std::int32_t folder;
    const char16_t* path;
    std::uint64_t size;
    const char16_t* title;
    const char16_t* nameLine;
    // The path up to its last separator, which is a backslash for mail. A file directly in the
    // root keeps the slash: "/a.txt" gives "/", not an empty location.
    const char16_t* location;
    // Whole thousands of bytes, rounded down: 999 gives 0 KB, 1500 gives 1 and 2000 gives 2.
    // Dividing by 1024 would turn the last one into 1.
    const char16_t* sizeLine;
    // False for folders, of files and of mail alike.
    bool dateShown;
    // Network covers a path below a network mount as well as the remote form that starts with two
    // backslashes and a machine name.
    ConflictIcon icon;
};

const DeleteCase kDeleteCases[] = {
    {"local_file_999", 1, 0, u"/data/t/a.txt", 999, u"Delete File", u"File name: a.txt", u"Location: /data/t",
     u"Size: 0 KB", true, ConflictIcon::Path},
    {"local_file_1500", 1, 0, u"/data/t/a.txt", 1500, u"Delete File", u"File name: a.txt", u"Location: /data/t",
     u"Size: 1 KB", true, ConflictIcon::Path},
    {"file_in_root", 1, 0, u"/a.txt", 1500, u"Delete File", u"File name: a.txt", u"Location: /", u"Size: 1 KB", true,
     ConflictIcon::Path},
    {"local_folder", 1, 1, u"/data/t/sub", 0, u"Delete File", u"File name: sub", u"Location: /data/t", u"Size: 0 KB",
     false, ConflictIcon::Path},
    {"network_file", 1, 0, u"/mnt/net/share/b.txt", 2000, u"Delete File", u"File name: b.txt",
     u"Location: /mnt/net/share", u"Size: 2 KB", true, ConflictIcon::Network},
    {"remote_form", 1, 0, u"\\\\pc2\\/srv/b.txt", 1500, u"Delete File", u"File name: b.txt", u"Location: \\\\pc2\\/srv",
     u"Size: 1 KB", true, ConflictIcon::Network},
    {"mail", 2, 0, u"Personal Folders\\Inbox\\Hello", 1500, u"Delete Email", u"Email Subject: Hello",
     u"Location: Personal Folders\\Inbox", u"Size: 1 KB", true, ConflictIcon::MailPicture},
    {"mail_folder", 2, 1, u"Personal Folders\\Old", 0, u"Delete Email", u"Email Subject: Old",
     u"Location: Personal Folders", u"Size: 0 KB", false, ConflictIcon::MailPicture},
};

} // namespace

TEST_F(ConflictModels, DeleteQuestionShowsWhatItsRecordHolds) {
    for (const DeleteCase& c : kDeleteCases) {
        SCOPED_TRACE(c.name);
        FakeDialogItems items;
        DeleteDlgModel model(items, context);
        _DUVA_DELETE_CONFLICT record;
        record.taskName = u"Photos";
        record.path = c.path;
        record.size = c.size;
        record.time = kTime;
        record.dataType = c.dataType;
        record.folder = c.folder;
        // Has to come before `initDialog`, which puts the record's texts into the controls.
        EXPECT_EQ(model.setDlgInfo(record), S_OK);
        model.initDialog();
        const bool mail = c.dataType == 2;
        EXPECT_EQ(model.title(), c.title);
        EXPECT_EQ(items.itemText(DeleteDlgModel::IDC_DESC),
                  mail ? u"The following Email does not exist in source folder, do you want to delete it from target folder?"
                       : u"The following file/folder does not exist in source folder, do you want to delete it from target folder?");
        EXPECT_EQ(items.itemText(DeleteDlgModel::IDC_TASK), u"Current task: Photos");
        EXPECT_EQ(items.itemText(DeleteDlgModel::IDC_NAME), c.nameLine);
        EXPECT_EQ(items.itemText(DeleteDlgModel::IDC_LOCATION), c.location);
        EXPECT_EQ(items.itemText(DeleteDlgModel::IDC_SIZE), c.sizeLine);
        EXPECT_EQ(items.itemText(DeleteDlgModel::IDC_DATE),
                  (mail ? u"Date received: " : u"Date modified: ") + kDate);
        // A folder's date line is still filled in, as the check above shows; it is merely hidden.
        EXPECT_EQ(items.isItemVisible(DeleteDlgModel::IDC_DATE), c.dateShown);
        EXPECT_EQ(model.icon(), c.icon);
        // The file icon and the mail picture are separate controls, and exactly one of them is
        // visible. A network file keeps the icon control.
        EXPECT_EQ(items.isItemVisible(DeleteDlgModel::IDC_ICON), !mail);
        EXPECT_EQ(items.isItemVisible(DeleteDlgModel::IDC_MAIL), mail);
        // The other icon kinds are not taken from the item's path, so the path is compared for
        // this kind alone.
        if (c.icon == ConflictIcon::Path) {
            EXPECT_EQ(model.iconPath(), c.path);
        }
        EXPECT_EQ(items.itemText(DeleteDlgModel::IDC_DOFORALL), u"Do this for all the conflicts in this task");
        EXPECT_EQ(items.itemText(DeleteDlgModel::IDC_DELETE), u"Delete");
        EXPECT_EQ(items.itemText(DeleteDlgModel::IDC_SKIP), u"Skip");
        EXPECT_TRUE(items.closeBlocked());
    }
}

TEST_F(ConflictModels, APathWithoutALocationIsAskedWithoutSizeAndDate) {
    FakeDialogItems items;
    DeleteDlgModel model(items, context);
    _DUVA_DELETE_CONFLICT record;
    record.path = u"loose.txt";
    record.size = 5000;
    record.time = kTime;
    record.dataType = 1;
    // Without a separator the path cannot be split into location and name. The call reports that,
    // yet the dialog can still be opened: the name is shown, while location, size and date keep
    // their bare captions although the record has a size and a time.
    EXPECT_EQ(model.setDlgInfo(record), hresultFromWin32(win32::ERROR_INVALID_NAME));
    model.initDialog();
    EXPECT_EQ(items.itemText(DeleteDlgModel::IDC_NAME), u"File name: loose.txt");
    EXPECT_EQ(items.itemText(DeleteDlgModel::IDC_LOCATION), u"Location");
    EXPECT_EQ(items.itemText(DeleteDlgModel::IDC_SIZE), u"Size");
    EXPECT_EQ(items.itemText(DeleteDlgModel::IDC_DATE), u"Date modified");
}

namespace {

// One pair of paths and the texts expected for it. `bothWays` picks the description and the
// captions: newer and older file for 1, source and target file for 0.
struct OverwriteCase {
    const char* name;
    std::int32_t bothWays;
    const char16_t* source;
    const char16_t* target;
    const char16_t* description;
    const char16_t* sourceName;
    const char16_t* targetName;
    // The source's path is preferred for the icon, the target's is used when the source is on the
    // network, and with both on the network there is no icon and the path is empty.
    ConflictIcon icon;
    const char16_t* iconPath;
};

const OverwriteCase kOverwriteCases[] = {
    {"both_ways", 1, u"/data/s/a.txt", u"/data/t/a.txt",
     u"The following file is modified in both of folder 1 and folder 2 after the last synchronization, Do you want to "
     u"overwrite old file with new file?",
     u"Newer file: a.txt", u"Older file: a.txt", ConflictIcon::Path, u"/data/s/a.txt"},
    {"one_way", 0, u"/data/s/a.txt", u"/data/t/a.txt",
     u"Target file is newer or modified after the last synchronization, do you want to overwrite target file anyway?",
     u"Source file: a.txt", u"Target file: a.txt", ConflictIcon::Path, u"/data/s/a.txt"},
    {"network_source", 0, u"/mnt/net/s/a.txt", u"/data/t/a.txt",
     u"Target file is newer or modified after the last synchronization, do you want to overwrite target file anyway?",
     u"Source file: a.txt", u"Target file: a.txt", ConflictIcon::Path, u"/data/t/a.txt"},
    {"both_network", 1, u"/mnt/net/s/a.txt", u"\\\\pc2\\/t/a.txt",
     u"The following file is modified in both of folder 1 and folder 2 after the last synchronization, Do you want to "
     u"overwrite old file with new file?",
     u"Newer file: a.txt", u"Older file: a.txt", ConflictIcon::None, u""},
};

} // namespace

TEST_F(ConflictModels, OverwriteQuestionShowsBothItemsByDirection) {
    for (const OverwriteCase& c : kOverwriteCases) {
        SCOPED_TRACE(c.name);
        FakeDialogItems items;
        OverwriteDlgModel model(items, context);
        _DUVA_OVERWRITE_CONFLICT record;
        record.taskName = u"Docs";
        record.bothWays = c.bothWays;
        record.sourcePath = c.source;
        record.sourceSize = 1500;
        record.sourceTime = kTime;
        record.targetPath = c.target;
        record.targetSize = 999;
        // A minute apart, so that swapped date lines would show: 13:45:07 for the source, 13:46:07
        // for the target. The sizes differ for the same reason, 1 KB against 0 KB.
        record.targetTime = kTime + 60;
        EXPECT_EQ(model.setDlgInfo(record), S_OK);
        model.initDialog();
        using M = OverwriteDlgModel;
        EXPECT_EQ(model.title(), u"Overwrite File");
        EXPECT_EQ(items.itemText(M::IDC_DESC), c.description);
        EXPECT_EQ(items.itemText(M::IDC_TASK), u"Current task: Docs");
        EXPECT_EQ(items.itemText(M::IDC_SOURCE_NAME), c.sourceName);
        EXPECT_EQ(items.itemText(M::IDC_SOURCE_SIZE), u"Size: 1 KB");
        EXPECT_EQ(items.itemText(M::IDC_SOURCE_DATE), u"Date modified: " + kDate);
        EXPECT_EQ(items.itemText(M::IDC_TARGET_NAME), c.targetName);
        EXPECT_EQ(items.itemText(M::IDC_TARGET_SIZE), u"Size: 0 KB");
        EXPECT_EQ(items.itemText(M::IDC_TARGET_DATE), u"Date modified: 01/31/24 13:46:07");
        EXPECT_EQ(items.itemText(M::IDC_OVERWRITE), u"Overwrite");
        EXPECT_EQ(items.itemText(M::IDC_SKIP), u"Skip");
        EXPECT_EQ(model.icon(), c.icon);
        // Compared in every case, unlike in the delete test, because the path also tells which of
        // the two sides was chosen.
        EXPECT_EQ(model.iconPath(), c.iconPath);
        EXPECT_TRUE(items.closeBlocked());
    }
}

namespace {

// Esc reaches the model through `onCancel`, the two buttons through `onCommand`.
enum class Press { Action, Skip, Esc };

struct AnswerCase {
    const char* name;
    bool tick;
    Press press;
    std::int32_t doForAll;
    std::int32_t choice;
};

// The last case shows that Esc drops the tick: the box is set, yet `doForAll` comes out 0. Skip
// with the box ticked keeps it, giving 1 and 0.
const AnswerCase kDeleteAnswers[] = {
    {"delete_for_all", true, Press::Action, 1, 1}, {"delete", false, Press::Action, 0, 1},
    {"skip_for_all", true, Press::Skip, 1, 0},     {"skip", false, Press::Skip, 0, 0},
    {"esc_with_box_ticked", true, Press::Esc, 0, 0},
};

// Plays one case on either model and returns the record as the engine would get it back. No record
// is set up first, as the answer depends on the box and the button alone.
template <class Model, class Record>
Record answered(Model& model, FakeDialogItems& items, const AnswerCase& c, std::int32_t actionId, std::int32_t boxId,
                std::int32_t skipId) {
    model.initDialog();
    if (c.tick) {
        // The fake only stores the state, so the command must follow for the model to hear of the
        // click, in that order.
        items.setCheck(boxId, 1);
        model.onCommand(boxId);
    }
    if (c.press == Press::Action) model.onCommand(actionId);
    if (c.press == Press::Skip) model.onCommand(skipId);
    if (c.press == Press::Esc) model.onCancel();
    Record record;
    // Neither 7 nor 9 is an expected answer, so a field that was not written shows up in the
    // comparison.
    record.doForAll = 7;  // the engine's values, to be answered over
    record.choice = 9;
    EXPECT_TRUE(items.result().has_value());
    // If no button closed the dialog, the 0 used here leaves the record alone, and the 7 and 9
    // make the caller's checks fail too.
    applyConflictAnswer(items.result().value_or(0), model.answer(), record);
    return record;
}

} // namespace

TEST_F(ConflictModels, TheButtonsAnswerTheRecord) {
    for (const AnswerCase& c : kDeleteAnswers) {
        SCOPED_TRACE(c.name);
        FakeDialogItems items;
        DeleteDlgModel model(items, context);
        using M = DeleteDlgModel;
        const auto record = answered<M, _DUVA_DELETE_CONFLICT>(model, items, c, M::IDC_DELETE, M::IDC_DOFORALL, M::IDC_SKIP);
        EXPECT_EQ(record.doForAll, c.doForAll);
        EXPECT_EQ(record.choice, c.choice);
        // Skip also ends with OK; what sets it apart from the action is the 0 in `choice`.
        EXPECT_EQ(items.result(), c.press == Press::Esc ? pw::IDCANCEL : pw::IDOK);
    }
    for (const AnswerCase& c : kDeleteAnswers) {
        SCOPED_TRACE(std::string("overwrite ") + c.name);
        FakeDialogItems items;
        OverwriteDlgModel model(items, context);
        using M = OverwriteDlgModel;
        const auto record =
            answered<M, _DUVA_OVERWRITE_CONFLICT>(model, items, c, M::IDC_OVERWRITE, M::IDC_DOFORALL, M::IDC_SKIP);
        EXPECT_EQ(record.doForAll, c.doForAll);
        // The table's 1 means that the action button was pressed, which this question records as
        // `CONFLICT_OVERWRITE`; skipping is 0 for both.
        EXPECT_EQ(record.choice, c.choice == 1 ? CONFLICT_OVERWRITE : 0);
    }
}

TEST(ConflictAnswer, AResultOtherThanOkOrCancelLeavesTheRecordAsTheEngineFilledIt) {
    _DUVA_DELETE_CONFLICT record;
    record.doForAll = 1;
    record.choice = 1;
    // The answer's zeros differ from the ones in the record, so any write would be noticed.
    applyConflictAnswer(0, ConflictAnswer{0, 0}, record);
    EXPECT_EQ(record.doForAll, 1);
    EXPECT_EQ(record.choice, 1);
}
