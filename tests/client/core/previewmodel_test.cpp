// The preview window's logic against the engine with real threads: the rows and their pair
// ids, the counts, ticking, Start and the marks, what the files show afterwards, failures,
// suspend and resume, refusals.
#include "client/core/ClientTestSupport.h"
#include "client/core/RunDialogTestSupport.h"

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

class PreviewModel : public EngineFixture {
protected:
    FakeDialogItems items;
    FakeReportList ops, summary;
    std::unique_ptr<UIManagerPreviewHost> host;
    std::unique_ptr<PreviewDlgModel> model;
    std::unique_ptr<ForwardingWindow> window;
    EntryRow rowA{"rowA", journal}, rowB{"rowB", journal};

    void SetUp() override {
        EngineFixture::SetUp();
    }
    void TearDown() override {
        window.reset();
        model.reset();
        EngineFixture::TearDown();
    }

    // alpha: an overwrite, a delete and two creates (one in a new folder); beta: nothing to do.
    std::vector<_DUVA_TASK_DATA> twoTasks() {
        writeFile(dir("a1/changed.txt"), "new text", kNew);
        writeFile(dir("a2/changed.txt"), "old", kOld);
        writeFile(dir("a2/gone.txt"), "gone");
        writeFile(dir("a1/new.txt"), "new");
        writeFile(dir("a1/sub/inner.txt"), "inner");
        writeFile(dir("b1/same.txt"), "same");
        writeFile(dir("b2/same.txt"), "same");
        return {makeTask(1, "alpha", dir("a1"), dir("a2"), &rowA), makeTask(2, "beta", dir("b1"), dir("b2"), &rowB)};
    }

    void open(std::vector<_DUVA_TASK_DATA> tasks) {
        host = std::make_unique<UIManagerPreviewHost>(*ui, entriesOf(tasks));
        model = std::make_unique<PreviewDlgModel>(items, *host);
        window = std::make_unique<ForwardingWindow>([this](const platform::window::Message& m) { model->onMessage(m); });
        model->setWindow(window->handle());
        model->initDialog(ops, summary);
    }
    void openAndPreview(std::vector<_DUVA_TASK_DATA> tasks) {
        open(std::move(tasks));
        ASSERT_TRUE(serveUntil([&] { return model->state() == M::State::Reviewing; }));
    }
    void startAndFinish() {
        model->onCommand(M::IDC_START);
        ASSERT_TRUE(serveUntil([&] { return model->state() == M::State::Done; }));
    }
    std::int32_t itemRow(int n) const {  // the n-th item row, 1-based
        for (std::int32_t r = 0; r < ops.rowCount(); ++r)
            if (ops.rowData(r) != M::kTaskRowData && --n == 0) return r;
        return -1;
    }
    std::vector<std::int32_t> marks() const {
        std::vector<std::int32_t> out;
        for (std::int32_t r = 0; r < ops.rowCount(); ++r) out.push_back(ops.cellImage(r, M::COL_OPERATION));
        return out;
    }
};

} // namespace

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
        {u"", u"Create", u"inner.txt"},
        {u"beta", u"", u""},  // a task row even with nothing to do
    };
    ASSERT_EQ(ops.rowCount(), 6);
    for (std::int32_t r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(ops.cellText(r, M::COL_TASK), expected[r].task);
        EXPECT_EQ(ops.cellText(r, M::COL_OPERATION), expected[r].operation);
        EXPECT_EQ(ops.cellText(r, M::COL_NAME), expected[r].name);
        if (expected[r].name[0] == 0) {
            EXPECT_EQ(ops.rowData(r), M::kTaskRowData);
            EXPECT_EQ(ops.cellImage(r, M::COL_OPERATION), M::MARK_NONE);
            continue;
        }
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
    const std::uint32_t planned[] = {result.creates, result.deletes, result.overwrites,
                                     result.creates + result.deletes + result.overwrites};
    EXPECT_EQ(planned[0], 2u);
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
    model->onListClick(itemRow(1), M::COL_OPERATION);
    model->onListClick(itemRow(2), M::COL_OPERATION);
    // Held before its first pair, so the marks Start sets can be seen.
    pauseEvent()->reset();
    model->onCommand(M::IDC_START);
    EXPECT_EQ(marks(), (std::vector<std::int32_t>{M::MARK_NONE, M::MARK_SKIPPED, M::MARK_SKIPPED, M::MARK_PROCESSING,
                                                  M::MARK_TICKED, M::MARK_NONE}));
    EXPECT_FALSE(model->startMode());
    EXPECT_EQ(items.itemText(M::IDC_START), u"Stop");
    // Clicks change nothing while the previewed sync runs.
    model->onListClick(itemRow(3), M::COL_OPERATION);
    EXPECT_EQ(ops.cellImage(itemRow(3), M::COL_OPERATION), M::MARK_PROCESSING);
    pauseEvent()->set();
    ASSERT_TRUE(serveUntil([&] { return model->state() == M::State::Done; }));

    EXPECT_EQ(marks(), (std::vector<std::int32_t>{M::MARK_NONE, M::MARK_SKIPPED, M::MARK_SKIPPED, M::MARK_DONE,
                                                  M::MARK_DONE, M::MARK_NONE}));
    EXPECT_EQ(testenv::readText(dir("a2/changed.txt")), "old");
    EXPECT_TRUE(testenv::exists(dir("a2/gone.txt")));
    EXPECT_EQ(testenv::readText(dir("a2/new.txt")), "new");
    EXPECT_EQ(testenv::readText(dir("a2/sub/inner.txt")), "inner");
    EXPECT_EQ(model->counter(M::SUM_CREATE, M::SUM_COL_SUCCESS), 2u);
    EXPECT_EQ(model->counter(M::SUM_TOTAL, M::SUM_COL_SUCCESS), 2u);
    EXPECT_EQ(model->counter(M::SUM_OVERWRITE, M::SUM_COL_SUCCESS), 0u);
    EXPECT_EQ(items.itemPos(M::IDC_PROGRESS), 10000);
    EXPECT_EQ(items.itemText(M::IDC_STATUS), u"Synchronization finished successfully.");
    EXPECT_FALSE(items.isItemEnabled(M::IDC_START));
    EXPECT_FALSE(items.isItemVisible(M::IDC_PROGRESS));
}

TEST_F(PreviewModel, RowsTickedAgainAfterAnEmptyStartAreCarriedOut) {
    openAndPreview(twoTasks());
    for (int n = 1; n <= 4; ++n) model->onListClick(itemRow(n), M::COL_OPERATION);
    model->onCommand(M::IDC_START);
    EXPECT_EQ(items.itemText(M::IDC_STATUS), u"No item is selected.");
    EXPECT_EQ(model->state(), M::State::Reviewing);
    EXPECT_TRUE(model->startMode());
    // Tick the two creates again.
    model->onListClick(itemRow(3), M::COL_OPERATION);
    model->onListClick(itemRow(4), M::COL_OPERATION);
    startAndFinish();
    EXPECT_EQ(runSelectedTotal().load(), 2u);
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
    factory.prepare = [](HookedDataIO& io) {
        io.beforeBackup = [](const _DUVA_SYNC_ITEM&) { return hresultFromWin32(win32::ERROR_DISK_FULL); };
    };
    _DUVA_TASK_DATA task = makeTask(3, "failing", dir("s"), dir("t"), &rowA);
    task.keepRestorePoints = 1;
    openAndPreview({task});
    startAndFinish();
    for (std::int32_t row = M::SUM_CREATE; row <= M::SUM_TOTAL; ++row) {
        SCOPED_TRACE(row);
        const bool raised = row == M::SUM_DELETE || row == M::SUM_TOTAL;
        EXPECT_EQ(model->counter(row, M::SUM_COL_FAILED), raised ? 1u : 0u);
        EXPECT_EQ(summary.cellText(row, M::SUM_COL_FAILED), raised ? u"1" : u"0");
        EXPECT_EQ(model->counter(row, M::SUM_COL_SUCCESS), 0u);
        EXPECT_EQ(summary.cellText(row, M::SUM_COL_SUCCESS), u"0");
    }
    EXPECT_EQ(ops.cellImage(itemRow(1), M::COL_OPERATION), M::MARK_FAILED);
    EXPECT_EQ(items.itemText(M::IDC_STATUS),
              u"There are some items which cannot be synchronized, please check the log for detail information.");
    EXPECT_TRUE(testenv::exists(dir("t/gone.txt")));
}

TEST_F(PreviewModel, SuspendAndResumeWhileReviewingThenStartCompletes) {
    openAndPreview(twoTasks());
    PowerEventRelay relay;
    relay.subscribe(window->handle());
    relay.suspend();
    relay.resume();
    ASSERT_TRUE(serveUntil([&] {
        return std::count(window->messages.begin(), window->messages.end(), platform::window::WM_POWERBROADCAST) == 2;
    }));
    model->onCommand(M::IDC_START);
    EXPECT_TRUE(serveUntil([&] { return model->state() == M::State::Done; }, 10s)) << "the previewed sync hangs";
    EXPECT_EQ(testenv::readText(dir("a2/changed.txt")), "new text");
}

TEST_F(PreviewModel, ResumeWhileSyncingStopsTheRunAndSaysWhyAtItsEnd) {
    openAndPreview(twoTasks());
    clienttest::ScriptedPrompt prompt;
    PowerEventRelay relay;
    relay.subscribe(window->handle());
    pauseEvent()->reset();
    model->onCommand(M::IDC_START);
    relay.suspend();
    relay.resume();
    ASSERT_TRUE(serveUntil([&] { return model->state() == M::State::Done; }));
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"The synchronization process has stopped because of a "
                                                         "standby, hibernation or shutdown request."}));
    EXPECT_FALSE(items.isItemEnabled(M::IDC_START));
    EXPECT_FALSE(testenv::exists(dir("a2/new.txt")));
}

TEST_F(PreviewModel, StopAnsweredYesEndsTheRunAndReleasesTheTasks) {
    openAndPreview(twoTasks());
    clienttest::ScriptedPrompt prompt;
    pauseEvent()->reset();
    model->onCommand(M::IDC_START);
    prompt.answers = {platform::window::IDYES};
    // The worker stays held while the question is open.
    prompt.onAsk = [] { EXPECT_FALSE(pauseEvent()->isSet()); };
    model->onCommand(M::IDC_START);
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Do you want to stop all tasks?"}));
    EXPECT_TRUE(serveUntil([&] { return model->state() == M::State::Done; }));
    EXPECT_TRUE(mgr->taskContexts().empty());
    EXPECT_FALSE(testenv::exists(dir("a2/new.txt")));
    model->onCancel();
    EXPECT_EQ(items.result(), platform::window::IDCANCEL);
}

TEST_F(PreviewModel, ClosingWhilePreviewingAsksAndNoKeepsTheWindow) {
    // A listing held up until released, so the preview is still running when Close comes.
    platform::sync::ManualResetEvent listing(false);
    factory.prepare = [&](HookedDataIO& io) {
        io.beforeList = [&](const std::u16string&) {
            listing.wait();
            return S_FALSE;
        };
    };
    clienttest::ScriptedPrompt prompt;
    open(twoTasks());
    EXPECT_TRUE(model->busy());
    model->onCancel();
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Do you want to stop previewing the tasks?"}));
    EXPECT_FALSE(items.result().has_value());
    prompt.answers = {platform::window::IDYES};
    listing.set();
    model->onCancel();
    EXPECT_EQ(items.result(), platform::window::IDCANCEL);
    EXPECT_TRUE(mgr->taskContexts().empty());
}

TEST_F(PreviewModel, ARefusedPreviewIsShownAndTheWindowOnlyCloses) {
    clienttest::ScriptedPrompt prompt;
    _DUVA_TASK_DATA task = makeTask(4, "off", dir("s"), dir("t"), &rowA);
    task.enabled = 0;
    open({task});
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Unexpected Error! Error Code = 0x80004005"}));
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
        EXPECT_FALSE(pauseEvent()->isSet());
        EXPECT_FALSE(items.isItemEnabled(M::IDC_START));
    };
    model->onCancel();
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Do you want to stop all tasks?"}));
    EXPECT_FALSE(items.result().has_value());
    EXPECT_TRUE(items.isItemEnabled(M::IDC_START));
    ASSERT_TRUE(serveUntil([&] { return model->state() == M::State::Done; }));
    EXPECT_EQ(testenv::readText(dir("a2/new.txt")), "new");
    model->onCancel();
    EXPECT_EQ(items.result(), platform::window::IDCANCEL);
    EXPECT_EQ(prompt.shown.size(), 1u);
}
