// The preview window's logic against the engine with real threads: the rows and their pair
// ids, the counts, ticking, Start and the marks, what the files show afterwards, failures,
// suspend and resume, refusals.
#include "client/core/ClientTestSupport.h"
#include "client/core/RunDialogTestSupport.h"

#include <filesystem>
#include <mutex>
#include <regex>

#include "client/core/UIManagerPreviewHost.h"
#include "client/core/PreviewDlgModel.h"
#include "engine/syncmgr/RunValues.h"
#include "ui/core/FakeDialogItems.h"
#include "ui/core/FakeReportList.h"
#include "ui/core/PowerEvents.h"

using namespace synctest;
using namespace rundlgtest;

using M = PreviewDlgModel;

namespace {

// Fixture that drives the dialog model with fake controls while the engine of EngineFixture works
// on real files. A test calls open or openAndPreview, clicks through onListClick and onCommand,
// waits with serveUntil for a state, then reads the fakes, the counters and the target folder.
class PreviewModel : public EngineFixture {
protected:
    FakeDialogItems items;
    FakeReportList ops, summary;
    // Declared ahead of the model, which is built on *host, so that member destruction, running in
    // reverse, takes the host after it.
    std::unique_ptr<UIManagerPreviewHost> host;
    std::unique_ptr<PreviewDlgModel> model;
    std::unique_ptr<ForwardingWindow> window;
    EntryRow rowA{"rowA", journal}, rowB{"rowB", journal};

    void SetUp() override {
        EngineFixture::SetUp();
    }
    // The window goes first because its callback dereferences model; a message arriving after
    // model.reset() would go through a null pointer. The model then goes before the engine it
    // works with is torn down.
    void TearDown() override {
        window.reset();
        model.reset();
        EngineFixture::TearDown();
    }

    // alpha: an overwrite, a delete and two creates (one in a new folder); beta: nothing to do.
    std::vector<_DUVA_TASK_DATA> twoTasks() {
        // A newer file in a1 against an older one of the same name in a2 gives the Overwrite row.
        // A file found just in a2 (gone.txt) gives Delete, and those found just in a1 give Create.
        writeFile(dir("a1/changed.txt"), "new text", kNew);
        writeFile(dir("a2/changed.txt"), "old", kOld);
        writeFile(dir("a2/gone.txt"), "gone");
        writeFile(dir("a1/new.txt"), "new");
        writeFile(dir("a1/sub/inner.txt"), "inner");
        writeFile(dir("b1/same.txt"), "same");
        writeFile(dir("b2/same.txt"), "same");
        return {makeTask(1, "alpha", dir("a1"), dir("a2"), &rowA), makeTask(2, "beta", dir("b1"), dir("b2"), &rowB)};
    }

    // The order matters: the window forwards to the model, so the model comes first, and the
    // handle is set before initDialog because initDialog already starts the preview and may show a
    // message owned by that window. To open a second time, reset window and model beforehand,
    // since assigning host destroys the old one under them.
    void open(std::vector<_DUVA_TASK_DATA> tasks) {
        host = std::make_unique<UIManagerPreviewHost>(*ui, entriesOf(tasks));
        model = std::make_unique<PreviewDlgModel>(items, *host);
        window = std::make_unique<ForwardingWindow>([this](const platform::window::Message& m) { model->onMessage(m); });
        model->setWindow(window->handle());
        model->initDialog(ops, summary);
    }
    // A failed ASSERT in a helper like this returns from the helper alone; the calling test goes
    // on and its own checks fail after it.
    void openAndPreview(std::vector<_DUVA_TASK_DATA> tasks) {
        open(std::move(tasks));
        ASSERT_TRUE(serveUntil([&] { return model->state() == M::State::Reviewing; }));
    }
    // The model must be in Reviewing with at least one row ticked. While a run is going the same
    // command means Stop, and with nothing ticked the state never leaves Reviewing.
    void startAndFinish() {
        model->onCommand(M::IDC_START);
        ASSERT_TRUE(serveUntil([&] { return model->state() == M::State::Done; }));
    }
    std::int32_t itemRow(int n) const {  // the n-th item row, 1-based
        // The && keeps n from being counted down on task rows. With the rows of twoTasks,
        // itemRow(1) passes row 0 (alpha) untouched, brings n to 0 at row 1 and returns 1;
        // itemRow(5) returns 5. With fewer than n items the result is -1.
        for (std::int32_t r = 0; r < ops.rowCount(); ++r)
            if (ops.rowData(r) != M::kTaskRowData && --n == 0) return r;
        return -1;
    }
    // One mark for each row from the top, task rows included, so that a whole column can be
    // compared in a single check.
    std::vector<std::int32_t> marks() const {
        std::vector<std::int32_t> out;
        for (std::int32_t r = 0; r < ops.rowCount(); ++r) out.push_back(ops.cellImage(r, M::COL_OPERATION));
        return out;
    }
};

} // namespace

// Compares three views of one preview: the list rows, the engine's own pairs found by name, and
// the counts in both the model and the summary list.
TEST_F(PreviewModel, RowsFollowTheEnginesPairsWithTheirIdsAndCounts) {
    openAndPreview(twoTasks());
    struct Expected {
        const char16_t* task;
        const char16_t* operation;
        const char16_t* name;
    };
    const Expected expected[] = {
        {u"alpha", u"", u""},
        {u"", u"Overwrite", u"changed.txt"},
        {u"", u"Delete", u"gone.txt"},
        {u"", u"Create", u"new.txt"},
        {u"", u"Create", u"sub"},  // a folder made is an operation, before what goes into it
        {u"", u"Create", u"inner.txt"},
        {u"beta", u"", u""},  // a task row even with nothing to do
    };
    ASSERT_EQ(ops.rowCount(), 7);
    for (std::int32_t r = 0; r < 7; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(ops.cellText(r, M::COL_TASK), expected[r].task);
        EXPECT_EQ(ops.cellText(r, M::COL_OPERATION), expected[r].operation);
        EXPECT_EQ(ops.cellText(r, M::COL_NAME), expected[r].name);
        // An empty name stands for a task row in the table above; such a row has no pair to look
        // up, so its checks end here.
        if (expected[r].name[0] == 0) {
            EXPECT_EQ(ops.rowData(r), M::kTaskRowData);
            EXPECT_EQ(ops.cellImage(r, M::COL_OPERATION), M::MARK_NONE);
            continue;
        }
        // The row data has to be the engine's pair id, and rowOf has to lead from that id back to
        // the same row, since progress reported for a pair must land on its own line.
        const _DUVA_SYNC_PAIR* pair = findPairNamed(mgr->taskContexts(), expected[r].name);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(ops.rowData(r), pair->pairId);
        EXPECT_EQ(model->rowOf(pair->pairId), r);
        EXPECT_EQ(ops.cellText(r, M::COL_SOURCE), pair->source.fullPath);
        EXPECT_EQ(ops.cellText(r, M::COL_TARGET), pair->target.fullPath);
        EXPECT_EQ(ops.cellImage(r, M::COL_OPERATION), M::MARK_TICKED);
    }
    // The gone file has no source: its row names the target.
    EXPECT_TRUE(ops.cellText(2, M::COL_SOURCE).empty());
    const _DUVA_PREVIEW_RESULT& result = CSyncNotifyQueue::getInstance()->previewResult();
    // Indexed by the summary row constants below, so the order must stay creates, deletes,
    // overwrites, total. For twoTasks that is 3, 1, 1 and 5, the folder "sub" being one of the
    // three creates.
    const std::uint32_t planned[] = {result.creates, result.deletes, result.overwrites,
                                     result.creates + result.deletes + result.overwrites};
    EXPECT_EQ(planned[0], 3u);
    for (std::int32_t row = M::SUM_CREATE; row <= M::SUM_TOTAL; ++row) {
        EXPECT_EQ(model->counter(row, M::SUM_COL_PLANNED), planned[row]);
        EXPECT_EQ(summary.cellText(row, M::SUM_COL_PLANNED), platform::format(u"%d", planned[row]));
        EXPECT_EQ(summary.cellText(row, M::SUM_COL_SUCCESS), u"0");
    }
    EXPECT_EQ(summary.cellText(M::SUM_TOTAL, M::SUM_COL_OPERATION), u"Total");
    EXPECT_EQ(items.itemText(M::IDC_STATUS), u"Preview finished successfully.");
    EXPECT_TRUE(items.isItemEnabled(M::IDC_START));
    EXPECT_FALSE(model->busy());
}

TEST_F(PreviewModel, AClickOnTheOperationCellTicksAndUnticksItemRowsOnly) {
    openAndPreview(twoTasks());
    const std::int32_t row = itemRow(1);
    struct Click {
        std::int32_t row;
        std::int32_t column;
        std::int32_t mark;  // of `row` afterwards
    };
    // The clicks build on each other: the first unticks the row, the second ticks it again, and
    // the rest must leave things as they are, including a click on the task row and one below no
    // row at all (-1).
    const Click clicks[] = {
        {row, M::COL_OPERATION, M::MARK_UNTICKED}, {row, M::COL_OPERATION, M::MARK_TICKED},
        {row, M::COL_NAME, M::MARK_TICKED},        {row, M::COL_TASK, M::MARK_TICKED},
        {0, M::COL_OPERATION, M::MARK_NONE},       {-1, M::COL_OPERATION, M::MARK_NONE},
    };
    for (const Click& c : clicks) {
        model->onListClick(c.row, c.column);
        EXPECT_EQ(ops.cellImage(c.row, M::COL_OPERATION), c.mark) << c.row << "/" << c.column;
    }
    mgr->releaseTaskList();
}

TEST_F(PreviewModel, StartSkipsTheUntickedRowsAndCarriesOutExactlyTheTickedOnes) {
    openAndPreview(twoTasks());
    // Items 1 and 2 are the overwrite of changed.txt and the delete of gone.txt, which leaves the
    // three creates ticked.
    model->onListClick(itemRow(1), M::COL_OPERATION);
    model->onListClick(itemRow(2), M::COL_OPERATION);
    // Held before its first pair, so the marks Start sets can be seen.
    pauseEvent()->reset();
    model->onCommand(M::IDC_START);
    // Start settles the unticked rows at once as skipped and moves the first ticked row, new.txt,
    // to processing; the other ticked rows keep their tick until the run reaches them.
    EXPECT_EQ(marks(), (std::vector<std::int32_t>{M::MARK_NONE, M::MARK_SKIPPED, M::MARK_SKIPPED, M::MARK_PROCESSING,
                                                  M::MARK_TICKED, M::MARK_TICKED, M::MARK_NONE}));
    EXPECT_FALSE(model->startMode());
    EXPECT_EQ(items.itemText(M::IDC_START), u"Stop");
    // Clicks change nothing while the previewed sync runs.
    model->onListClick(itemRow(3), M::COL_OPERATION);
    EXPECT_EQ(ops.cellImage(itemRow(3), M::COL_OPERATION), M::MARK_PROCESSING);
    // Lets the worker go; until this call the run stays held and Done could not be reached.
    pauseEvent()->set();
    ASSERT_TRUE(serveUntil([&] { return model->state() == M::State::Done; }));

    EXPECT_EQ(marks(), (std::vector<std::int32_t>{M::MARK_NONE, M::MARK_SKIPPED, M::MARK_SKIPPED, M::MARK_DONE,
                                                  M::MARK_DONE, M::MARK_DONE, M::MARK_NONE}));
    // The files must agree with the marks: the skipped overwrite left the old text and the skipped
    // delete left the file.
    EXPECT_EQ(testenv::readText(dir("a2/changed.txt")), "old");
    EXPECT_TRUE(testenv::exists(dir("a2/gone.txt")));
    EXPECT_EQ(testenv::readText(dir("a2/new.txt")), "new");
    EXPECT_EQ(testenv::readText(dir("a2/sub/inner.txt")), "inner");
    EXPECT_EQ(model->counter(M::SUM_CREATE, M::SUM_COL_SUCCESS), 3u);
    // The total counts what was carried out, 3 of the 5 planned; the two skipped rows do not count
    // as successes.
    EXPECT_EQ(model->counter(M::SUM_TOTAL, M::SUM_COL_SUCCESS), 3u);
    EXPECT_EQ(model->counter(M::SUM_OVERWRITE, M::SUM_COL_SUCCESS), 0u);
    // The bar reaches its end although two of the five operations were skipped, so skipped rows
    // must count as progress too.
    EXPECT_EQ(items.itemPos(M::IDC_PROGRESS), 10000);
    EXPECT_EQ(items.itemText(M::IDC_STATUS), u"Synchronization finished successfully.");
    // A finished preview cannot be started a second time from the same window.
    EXPECT_FALSE(items.isItemEnabled(M::IDC_START));
    EXPECT_FALSE(items.isItemVisible(M::IDC_PROGRESS));
}

TEST_F(PreviewModel, RowsTickedAgainAfterAnEmptyStartAreCarriedOut) {
    openAndPreview(twoTasks());
    // Unticking the folder "sub" unticks what goes into it.
    for (int n = 1; n <= 4; ++n) model->onListClick(itemRow(n), M::COL_OPERATION);
    // The loop clicked items 1 to 4 and never item 5, inner.txt, so its lost tick can come from
    // its folder alone.
    EXPECT_EQ(ops.cellImage(itemRow(5), M::COL_OPERATION), M::MARK_UNTICKED);
    model->onListClick(itemRow(4), M::COL_OPERATION);
    EXPECT_EQ(ops.cellImage(itemRow(5), M::COL_OPERATION), M::MARK_TICKED) << "ticking the folder ticks what it holds";
    // Unticks the folder and its file once more, so that no row at all is ticked when Start comes.
    model->onListClick(itemRow(4), M::COL_OPERATION);
    model->onCommand(M::IDC_START);
    EXPECT_EQ(items.itemText(M::IDC_STATUS), u"No item is selected.");
    // A Start with nothing ticked must not use up the preview: the model stays in Reviewing with
    // the button still meaning Start, so rows can be ticked again.
    EXPECT_EQ(model->state(), M::State::Reviewing);
    EXPECT_TRUE(model->startMode());
    // Tick the two file creates again: the file in "sub" ticks its folder too.
    model->onListClick(itemRow(3), M::COL_OPERATION);
    model->onListClick(itemRow(5), M::COL_OPERATION);
    // The link works upward as well: a file cannot be created in a folder that is not made, so
    // ticking inner.txt brings back "sub".
    EXPECT_EQ(ops.cellImage(itemRow(4), M::COL_OPERATION), M::MARK_TICKED);
    startAndFinish();
    // Two clicks but three operations: new.txt, inner.txt and the folder ticked along with it. The
    // earlier empty Start must leave nothing behind in this total.
    EXPECT_EQ(runSelectedTotal().load(), 3u);
    EXPECT_EQ(testenv::readText(dir("a2/new.txt")), "new");
    EXPECT_EQ(testenv::readText(dir("a2/sub/inner.txt")), "inner");
    EXPECT_EQ(testenv::readText(dir("a2/changed.txt")), "old");
    EXPECT_TRUE(testenv::exists(dir("a2/gone.txt")));
    EXPECT_EQ(items.itemPos(M::IDC_PROGRESS), 10000);
}

TEST_F(PreviewModel, AFailedDeleteRaisesOnlyTheFailedCellsOfDeleteAndTotal) {
    writeFile(dir("s/keep.txt"), "k");
    writeFile(dir("t/keep.txt"), "k");
    writeFile(dir("t/gone.txt"), "g");
    // Set before the window opens, so that the engine's file access is hooked from the start. The
    // backup taken ahead of a delete then reports a full disk.
    factory.prepare = [](HookedDataIO& io) {
        io.beforeBackup = [](const _DUVA_SYNC_ITEM&) { return hresultFromWin32(win32::ERROR_DISK_FULL); };
    };
    _DUVA_TASK_DATA task = makeTask(3, "failing", dir("s"), dir("t"), &rowA);
    // Keeping a restore point is what makes the engine back the file up before deleting it; the
    // hook above has nothing to fail otherwise.
    task.keepRestorePoints = 1;
    openAndPreview({task});
    startAndFinish();
    for (std::int32_t row = M::SUM_CREATE; row <= M::SUM_TOTAL; ++row) {
        SCOPED_TRACE(row);
        // The delete is the one operation here, keep.txt being the same on both sides, so its
        // failure shows in the Delete row and the Total row and leaves Create and Overwrite at 0.
        const bool raised = row == M::SUM_DELETE || row == M::SUM_TOTAL;
        EXPECT_EQ(model->counter(row, M::SUM_COL_FAILED), raised ? 1u : 0u);
        EXPECT_EQ(summary.cellText(row, M::SUM_COL_FAILED), raised ? u"1" : u"0");
        EXPECT_EQ(model->counter(row, M::SUM_COL_SUCCESS), 0u);
        EXPECT_EQ(summary.cellText(row, M::SUM_COL_SUCCESS), u"0");
    }
    EXPECT_EQ(ops.cellImage(itemRow(1), M::COL_OPERATION), M::MARK_FAILED);
    EXPECT_EQ(items.itemText(M::IDC_STATUS),
              u"There are some items which cannot be synchronized, please check the log for detail information.");
    // The backup failed, so the file must not have been deleted.
    EXPECT_TRUE(testenv::exists(dir("t/gone.txt")));
}

TEST_F(PreviewModel, SuspendAndResumeWhileReviewingThenStartCompletes) {
    openAndPreview(twoTasks());
    PowerEventRelay relay;
    relay.subscribe(window->handle());
    relay.suspend();
    relay.resume();
    // Both power messages, one for suspend and one for resume, have to reach the model before
    // Start. A resume handled after Start would stop the run, as the next test shows.
    ASSERT_TRUE(serveUntil([&] {
        return std::count(window->messages.begin(), window->messages.end(), platform::window::WM_POWERBROADCAST) == 2;
    }));
    model->onCommand(M::IDC_START);
    // A limit of its own and EXPECT instead of ASSERT, so that a run which never ends is reported
    // as a hang and the file check still follows.
    EXPECT_TRUE(serveUntil([&] { return model->state() == M::State::Done; }, 10s)) << "the previewed sync hangs";
    EXPECT_EQ(testenv::readText(dir("a2/changed.txt")), "new text");
}

TEST_F(PreviewModel, ResumeWhileSyncingStopsTheRunAndSaysWhyAtItsEnd) {
    openAndPreview(twoTasks());
    clienttest::ScriptedPrompt prompt;
    PowerEventRelay relay;
    relay.subscribe(window->handle());
    // Holds the worker before its first pair, so the resume surely arrives while the run is going.
    // The test never sets the event again; the model has to bring the held run to its end itself.
    pauseEvent()->reset();
    model->onCommand(M::IDC_START);
    relay.suspend();
    relay.resume();
    ASSERT_TRUE(serveUntil([&] { return model->state() == M::State::Done; }));
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"The synchronization process has stopped because of a "
                                                         "standby, hibernation or shutdown request."}));
    EXPECT_FALSE(items.isItemEnabled(M::IDC_START));
    // The run was stopped while held before its first pair, so nothing may have been copied.
    EXPECT_FALSE(testenv::exists(dir("a2/new.txt")));
}

TEST_F(PreviewModel, StopAnsweredYesEndsTheRunAndReleasesTheTasks) {
    openAndPreview(twoTasks());
    clienttest::ScriptedPrompt prompt;
    pauseEvent()->reset();
    model->onCommand(M::IDC_START);
    // Scripted before the second command because the question is asked and answered inside that
    // onCommand call.
    prompt.answers = {platform::window::IDYES};
    // The worker stays held while the question is open.
    prompt.onAsk = [] { EXPECT_FALSE(pauseEvent()->isSet()); };
    // The same command id as Start: while the run is going it means Stop and asks first.
    model->onCommand(M::IDC_START);
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Do you want to stop all tasks?"}));
    EXPECT_TRUE(serveUntil([&] { return model->state() == M::State::Done; }));
    // Once the model is Done the engine must have let go of its task contexts, even though the run
    // was cut short.
    EXPECT_TRUE(mgr->taskContexts().empty());
    EXPECT_FALSE(testenv::exists(dir("a2/new.txt")));
    model->onCancel();
    EXPECT_EQ(items.result(), platform::window::IDCANCEL);
}

TEST_F(PreviewModel, ClosingWhilePreviewingAsksAndNoKeepsTheWindow) {
    // A listing held up until released, so the preview is still running when Close comes.
    platform::sync::ManualResetEvent listing(false);
    // The hook refers to the local event, so no listing may still be waiting on it when the test
    // body ends; the release and the second Close below see to that.
    factory.prepare = [&](HookedDataIO& io) {
        io.beforeList = [&](const std::u16string&) {
            listing.wait();
            return S_FALSE;
        };
    };
    clienttest::ScriptedPrompt prompt;
    open(twoTasks());
    EXPECT_TRUE(model->busy());
    // No answer is scripted yet, which the model takes as No: the question appears, the dialog
    // gets no result and the preview goes on.
    model->onCancel();
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Do you want to stop previewing the tasks?"}));
    EXPECT_FALSE(items.result().has_value());
    prompt.answers = {platform::window::IDYES};
    // Released before the second Close, since the checks after it expect the result and an empty
    // task list at once, with no serveUntil in between; a listing still blocked would keep the
    // preview from ending.
    listing.set();
    model->onCancel();
    EXPECT_EQ(items.result(), platform::window::IDCANCEL);
    EXPECT_TRUE(mgr->taskContexts().empty());
}

TEST_F(PreviewModel, ARefusedPreviewIsShownAndTheWindowOnlyCloses) {
    // Created before open, because the refusal is shown from initDialog, inside that call.
    clienttest::ScriptedPrompt prompt;
    _DUVA_TASK_DATA task = makeTask(4, "off", dir("s"), dir("t"), &rowA);
    // A disabled task is what makes the engine refuse the preview.
    task.enabled = 0;
    open({task});
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Unexpected Error! Error Code = 0x80004005"}));
    // The message must belong to the preview window, which works because open sets the handle
    // before initDialog.
    EXPECT_EQ(prompt.shown.front().owner, window->handle());
    EXPECT_FALSE(model->busy());
    EXPECT_FALSE(items.isItemEnabled(M::IDC_START));
    model->onCancel();
    EXPECT_EQ(items.result(), platform::window::IDCANCEL);
    EXPECT_EQ(prompt.shown.size(), 1u);  // no question before closing
}

TEST_F(PreviewModel, ClosingWhileSyncingAsksAndNoLetsTheRunGoOn) {
    openAndPreview(twoTasks());
    clienttest::ScriptedPrompt prompt;
    pauseEvent()->reset();
    model->onCommand(M::IDC_START);
    // The worker stays held while the question is open, and the Start/Stop button is off.
    prompt.onAsk = [&] {
        // Both checks run while the question is open: the worker must not go on behind it, and a
        // second Stop must not be possible from the button.
        EXPECT_FALSE(pauseEvent()->isSet());
        EXPECT_FALSE(items.isItemEnabled(M::IDC_START));
    };
    // Unanswered, so it counts as No: the window keeps no result, the button comes back on, and
    // the model itself lets the worker continue to Done.
    model->onCancel();
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Do you want to stop all tasks?"}));
    EXPECT_FALSE(items.result().has_value());
    EXPECT_TRUE(items.isItemEnabled(M::IDC_START));
    ASSERT_TRUE(serveUntil([&] { return model->state() == M::State::Done; }));
    EXPECT_EQ(testenv::readText(dir("a2/new.txt")), "new");
    model->onCancel();
    EXPECT_EQ(items.result(), platform::window::IDCANCEL);
    // The question from the first Close is still the only one; closing after the end asks nothing.
    EXPECT_EQ(prompt.shown.size(), 1u);
}

// What the preview lists against what the previewed sync then carries out, asks, logs and
// counts, over trees with nested deletes, unticked rows and questions answered Skip.
namespace {

// One run described from both ends: the two trees before it, what the user unticks and answers,
// and the rows, questions, files and skip count that must follow. In the trees a folder ends in
// "/", while rows, unticked, skip and asked name it without.
struct TruthCase {
    const char* name;
    std::uint32_t direction;           // 2: Folder 1 to Folder 2, 3: the other way
    bool ask;                          // the task asks before it deletes
    std::vector<std::string> source;   // relative paths made in the source folder ("x/" a folder)
    std::vector<std::string> target;   // the same in the target folder
    std::vector<std::string> rows;     // the rows expected, in order: operation and relative path
    std::vector<std::string> unticked; // rows unticked before Start
    std::vector<std::string> skip;     // questions answered Skip; the others are answered yes
    std::vector<std::string> asked;    // the questions expected, in order
    std::vector<std::string> after;    // the target folder afterwards
    std::uint32_t skipped;             // operations not carried out
};

// Files are deleted before the folder holding them, and folders are made before their contents. In
// the third case old/sub/b.txt is unticked, so old/sub and old are still asked about but cannot
// go: three of six operations are skipped, while old/sub/deep is deleted. Unticking a folder to
// make takes its contents along (four skipped); unticking a folder to delete leaves its files
// ticked.
const TruthCase kTruthCases[] = {
    {"a folder to delete holding files and folders, folder 1 to 2", 2, true, {},
     {"old/a.txt", "old/sub/b.txt", "old/sub/deep/c.txt"},
     {"Delete old/a.txt", "Delete old/sub/b.txt", "Delete old/sub/deep/c.txt", "Delete old/sub/deep", "Delete old/sub",
      "Delete old"},
     {}, {},
     {"old/a.txt", "old/sub/b.txt", "old/sub/deep/c.txt", "old/sub/deep", "old/sub", "old"}, {}, 0},
    {"a folder to delete holding files and folders, folder 2 to 1", 3, true, {},
     {"old/a.txt", "old/sub/b.txt", "old/sub/deep/c.txt"},
     {"Delete old/a.txt", "Delete old/sub/b.txt", "Delete old/sub/deep/c.txt", "Delete old/sub/deep", "Delete old/sub",
      "Delete old"},
     {}, {},
     {"old/a.txt", "old/sub/b.txt", "old/sub/deep/c.txt", "old/sub/deep", "old/sub", "old"}, {}, 0},
    {"an unticked file in a folder to delete keeps its folders", 2, true, {},
     {"old/a.txt", "old/sub/b.txt", "old/sub/deep/c.txt"},
     {"Delete old/a.txt", "Delete old/sub/b.txt", "Delete old/sub/deep/c.txt", "Delete old/sub/deep", "Delete old/sub",
      "Delete old"},
     {"old/sub/b.txt"}, {},
     {"old/a.txt", "old/sub/deep/c.txt", "old/sub/deep", "old/sub", "old"}, {"old/", "old/sub/", "old/sub/b.txt"}, 3},
    {"a file answered Skip keeps its folder", 3, true, {}, {"old/a.txt", "old/sub/b.txt"},
     {"Delete old/a.txt", "Delete old/sub/b.txt", "Delete old/sub", "Delete old"}, {}, {"old/a.txt"},
     {"old/a.txt", "old/sub/b.txt", "old/sub", "old"}, {"old/", "old/a.txt"}, 2},
    {"the first report: creates, an overwrite, an unticked file and a folder answered Skip", 2, true,
     {"changed.txt", "made/x.txt", "new.txt"}, {"changed.txt", "gone.txt", "oldfolder/"},
     {"Overwrite changed.txt", "Delete gone.txt", "Create made", "Create made/x.txt", "Create new.txt",
      "Delete oldfolder"},
     {"new.txt"}, {"oldfolder"}, {"gone.txt", "oldfolder"},
     {"changed.txt", "made/", "made/x.txt", "oldfolder/"}, 2},
    {"an unticked folder to make takes what goes into it", 2, false, {"made/in/y.txt", "made/x.txt", "top.txt"}, {},
     {"Create made", "Create made/in", "Create made/in/y.txt", "Create made/x.txt", "Create top.txt"}, {"made"}, {},
     {}, {"top.txt"}, 4},
    {"a folder deleted without asking stays with an unticked file", 3, false, {}, {"old/a.txt", "old/b.txt"},
     {"Delete old/a.txt", "Delete old/b.txt", "Delete old"}, {"old/b.txt"}, {}, {}, {"old/", "old/b.txt"}, 2},
    {"an unticked folder to delete is not asked about, its files are", 2, true, {}, {"old/a.txt"},
     {"Delete old/a.txt", "Delete old"}, {"old"}, {}, {"old/a.txt"}, {"old/"}, 1},
};

// An exact match, so a folder has to be named as its row names it: "oldfolder", not "oldfolder/".
bool has(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

void makeTree(const std::string& root, const std::vector<std::string>& paths, const std::string& tag,
              std::int64_t mtime) {
    // The root is made even for an empty list, since several cases have nothing on one side and
    // both folders must exist for the run and for treeOf.
    testenv::makeDirs(root);
    for (const std::string& p : paths) {
        if (p.back() == '/')
            testenv::makeDirs(root + "/" + p);
        else
            writeFile(root + "/" + p, tag + p, mtime);
    }
}

std::vector<std::string> treeOf(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        std::string rel = std::filesystem::relative(e.path(), root).string();
        out.push_back(e.is_directory() ? rel + "/" : rel);
    }
    // Directory iteration has no fixed order, so the list is sorted to match the tables. With its
    // slash a folder comes right before its contents: "old/", "old/sub/", "old/sub/b.txt".
    std::sort(out.begin(), out.end());
    return out;
}

// "[Successful] Delete File: /path" and the like, from the log's lines.
struct LogLine {
    std::string outcome, operation, path;
};
std::vector<LogLine> itemLines(const std::string& log) {
    std::vector<LogLine> out;
    // The operation ends at the first colon and the path runs to the end of the line: "[Skipped]
    // Delete Directory: /t/old" gives "Skipped", "Delete Directory" and "/t/old". The regex is a
    // named variable because the iterator keeps a pointer to it.
    const std::regex line(R"(\[(Successful|Failed|Skipped)\] ([^:]+): ([^\n]*))");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back({(*it)[1], (*it)[2], (*it)[3]});
    return out;
}
// The numbers of the log's summary: "Skipped" -> "2", "Processed" -> "6/6".
std::map<std::string, std::string> summaryOf(const std::string& log) {
    std::map<std::string, std::string> out;
    // A label, a colon, a tab and a number that ends its line; lines of another shape are passed
    // over. If a label comes twice, the later number replaces the earlier.
    const std::regex line(R"(([A-Za-z][A-Za-z ()]*):\t *([0-9./]+)\n)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        out[(*it)[1]] = (*it)[2];
    return out;
}

} // namespace

// Runs each case through preview, unticking, Start and the end, then checks the same outcome in
// five places: the questions, the files, the row marks, the log and the counts.
TEST_F(PreviewModel, ThePreviewListsEveryOperationThePreviewedSyncCarriesOutAsksOrCounts) {
    std::uint32_t no = 10;
    for (const TruthCase& c : kTruthCases) {
        SCOPED_TRACE(c.name);
        // A new task id for each case, from 11 on, gives it folders and a log of its own, so lines
        // of an earlier case cannot be counted.
        ++no;
        const std::string f1 = dir("c" + std::to_string(no) + "f1"), f2 = dir("c" + std::to_string(no) + "f2");
        // The tables speak of source and target; for direction 3 the second folder is the source,
        // and the names are swapped here once for all the checks below.
        const std::string& source = c.direction == SYNC_DIRECTION_1_TO_2 ? f1 : f2;
        const std::string& target = c.direction == SYNC_DIRECTION_1_TO_2 ? f2 : f1;
        makeTree(source, c.source, "source ", kNew);
        makeTree(target, c.target, "target ", kOld);
        _DUVA_TASK_DATA task = makeTask(no, "truth", f1, f2, &rowA);
        task.direction = c.direction;
        task.useDefaultActions = c.ask ? 0 : 1;
        const auto relative = [&](const std::u16string& full) {
            const std::string path = synctest::u8(full);
            // With the target at /t/c11f2, "/t/c11f2/old/a.txt" becomes "old/a.txt", the + 1
            // dropping the slash. Any path elsewhere gets a prefix that no table entry has, so it
            // fails the comparison instead of passing unseen.
            return path.rfind(target + "/", 0) == 0 ? path.substr(target.size() + 1) : "outside: " + path;
        };

        // The last case's window and model have to go before the fakes they work on are emptied
        // and before open replaces the host.
        window.reset();
        model.reset();
        items = FakeDialogItems{};
        ops = FakeReportList{};
        summary = FakeReportList{};
        journal.clear();
        openAndPreview({task});
        // The askers may be called from the engine's threads, so the list is guarded while the run
        // goes on; it is read without the lock after Done.
        std::mutex asking;
        std::vector<std::string> asked;
        // Installed between the preview and Start, so that the questions of the run are answered
        // here and not by a dialog.
        model->setConflictAskers(
            [&](_DUVA_DELETE_CONFLICT* q) {
                std::lock_guard<std::mutex> lock(asking);
                asked.push_back(relative(q->path));
                q->choice = has(c.skip, asked.back()) ? CONFLICT_SKIP : CONFLICT_DELETE;
            },
            [&](_DUVA_OVERWRITE_CONFLICT* q) {
                std::lock_guard<std::mutex> lock(asking);
                asked.push_back(relative(q->targetPath));
                q->choice = has(c.skip, asked.back()) ? CONFLICT_SKIP : CONFLICT_OVERWRITE;
            });

        // The rows: every operation, in the order the run reaches them.
        std::vector<std::string> rows;
        std::map<std::string, std::int32_t> rowAt;
        // Row 0 is the row of the single task. Paths are taken from the target column because a
        // delete has no source to show.
        for (std::int32_t r = 1; r < ops.rowCount(); ++r) {
            const std::string rel = relative(ops.cellText(r, M::COL_TARGET));
            rows.push_back(synctest::u8(ops.cellText(r, M::COL_OPERATION)) + " " + rel);
            rowAt[rel] = r;
        }
        // Stops the test on a difference, because the checks below look up each expected row with
        // rowAt.at, which throws for a path that is not listed.
        ASSERT_EQ(rows, c.rows);
        const std::uint32_t operations = static_cast<std::uint32_t>(rows.size());
        EXPECT_EQ(model->counter(M::SUM_TOTAL, M::SUM_COL_PLANNED), operations);
        for (const std::string& u : c.unticked) model->onListClick(rowAt.at(u), M::COL_OPERATION);
        startAndFinish();

        // Asked: only ticked rows, each once, in the run's order.
        EXPECT_EQ(asked, c.asked);
        for (const std::string& q : asked) {
            ASSERT_TRUE(rowAt.count(q)) << "asked about what the preview never listed: " << q;
            EXPECT_FALSE(has(c.unticked, q)) << "asked about an unticked row: " << q;
        }
        EXPECT_EQ(treeOf(target), c.after);

        // Each row ends done or skipped, as the files show; the log has a line for each done row
        // and for each folder that stayed although the answer was yes, and for nothing else.
        const std::string log = taskLog(no);
        const std::vector<LogLine> lines = itemLines(log);
        std::uint32_t done = 0, skippedRows = 0;
        std::map<std::string, std::uint32_t> skippedOf;  // by the row's operation
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            // Split at the first space: "Delete old/sub" gives the operation "Delete" and the path
            // "old/sub".
            const std::string rel = c.rows[i].substr(c.rows[i].find(' ') + 1);
            const std::string op = c.rows[i].substr(0, c.rows[i].find(' '));
            const std::string full = target + "/" + rel;
            // The rows do not say whether they mean a folder; a path is one if some entry of
            // either tree lies below it, as "made/x.txt" shows for "made" and "oldfolder/" for
            // "oldfolder".
            const auto holds = [&](const std::string& p) { return p.rfind(rel + "/", 0) == 0; };
            const bool folder = std::any_of(c.source.begin(), c.source.end(), holds) ||
                                std::any_of(c.target.begin(), c.target.end(), holds);
            // Judged from the disk alone, independent of marks and log. For a created or
            // overwritten file the text must be the source's, since a target file left alone
            // exists as well but starts with "target ".
            bool carriedOut;
            if (op == "Delete")
                carriedOut = !testenv::exists(full);
            else if (folder)
                carriedOut = std::filesystem::is_directory(full);
            else
                carriedOut = testenv::exists(full) && testenv::readText(full) == "source " + rel;
            SCOPED_TRACE(c.rows[i]);
            const std::int32_t r = rowAt.at(rel);
            EXPECT_EQ(ops.cellImage(r, M::COL_OPERATION), carriedOut ? M::MARK_DONE : M::MARK_SKIPPED);
            const std::string label = op == "Overwrite" ? "Overwrite File" : op + (folder ? " Directory" : " File");
            const auto count = [&](const std::string& outcome) {
                return std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) {
                    return l.outcome == outcome && l.operation == label && l.path == full;
                });
            };
            EXPECT_EQ(count("Successful"), carriedOut ? 1 : 0) << log;
            // Such a folder was neither unticked nor answered Skip, but something inside it
            // stayed. In the third case old/sub and old each get a Skipped line, while the
            // unticked b.txt gets none. A folder deleted without asking counts the same way.
            const bool keptAfterYes = !carriedOut && folder && op == "Delete" && !has(c.unticked, rel) && !has(c.skip, rel);
            EXPECT_EQ(count("Skipped"), keptAfterYes ? 1 : 0) << log;
            (carriedOut ? done : skippedRows) += 1;
            if (!carriedOut) ++skippedOf[op];
        }
        EXPECT_EQ(skippedRows, c.skipped);
        for (const LogLine& l : lines) {
            EXPECT_NE(l.outcome, "Failed") << log;
            // The reverse of the check above: no log line may name a path that the preview did not
            // list.
            EXPECT_TRUE(rowAt.count(relative(synctest::u16(l.path)))) << "logged what no row listed: " << l.path;
        }

        // The counts add up, in the log and in the window.
        std::map<std::string, std::string> sum = summaryOf(log);
        // Skipped operations count as processed, so both numbers are the full count of rows, such
        // as 6/6 in the third case.
        EXPECT_EQ(sum["Processed"], std::to_string(operations) + "/" + std::to_string(operations)) << log;
        EXPECT_EQ(sum["Skipped"], std::to_string(c.skipped)) << log;
        EXPECT_EQ(sum["Failed"], "0") << log;
        // The log leaves each operation in one group: in the third case 2 deleted files, 1 deleted
        // directory and 3 skipped make 6. A label missing from the log counts as 0.
        std::uint32_t parts = 0;
        for (const char* k : {"Created Files", "Deleted Files", "Overwritten Files", "Created Directories",
                              "Deleted Directories", "Skipped", "Failed"})
            parts += static_cast<std::uint32_t>(std::stoul(sum.count(k) ? sum[k] : "0"));
        EXPECT_EQ(parts, operations) << log;
        EXPECT_EQ(model->counter(M::SUM_TOTAL, M::SUM_COL_SUCCESS), done);
        EXPECT_EQ(model->counter(M::SUM_TOTAL, M::SUM_COL_FAILED), 0u);
        // The window's summary adds up as the log's does: in each row what was done, failed and
        // skipped makes the preview's count, the skipped ones under their own operation.
        const std::pair<std::int32_t, const char*> kinds[] = {
            {M::SUM_CREATE, "Create"}, {M::SUM_DELETE, "Delete"}, {M::SUM_OVERWRITE, "Overwrite"}, {M::SUM_TOTAL, nullptr}};
        for (const auto& [kind, op] : kinds) {
            SCOPED_TRACE(kind);
            // The total row has no operation name and takes the case's whole count. In the case
            // with new.txt unticked and oldfolder answered Skip, Create and Delete show 1 each,
            // Overwrite 0 and the total 2.
            const std::uint32_t skipped = op ? skippedOf[op] : c.skipped;
            EXPECT_EQ(model->counter(kind, M::SUM_COL_SKIPPED), skipped);
            EXPECT_EQ(summary.cellText(kind, M::SUM_COL_SKIPPED), platform::format(u"%d", skipped));
            EXPECT_EQ(model->counter(kind, M::SUM_COL_SUCCESS) + model->counter(kind, M::SUM_COL_FAILED) + skipped,
                      model->counter(kind, M::SUM_COL_PLANNED));
        }
        EXPECT_EQ(items.itemPos(M::IDC_PROGRESS), 10000);
        // Closes the finished window before the next case builds its own on the same fixture.
        model->onCancel();
    }
}
