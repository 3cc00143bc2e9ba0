// The restore window's logic against the engine with real threads and restore points made by
// real runs: which points a restore applies and in which order, the rows that go, the folders
// afterwards, two points of one second, Stop, refusals, and the loader thread.
#include "client/core/ClientTestSupport.h"
#include "client/core/RunDialogTestSupport.h"
#include "engine/syncmgr/ChildLock.h"

#include "client/core/RestoreDlgModel.h"
#include "engine/syncmgr/RunValues.h"
#include "ui/core/FakeDialogItems.h"
#include "ui/core/FakeReportList.h"

using namespace synctest;
using namespace rundlgtest;

using M = RestoreDlgModel;
namespace pw = platform::window;

namespace {

// Ten minutes apart and rising, so the three points have distinct times and a known order.
constexpr std::int64_t kT1 = 1700000000, kT2 = 1700000600, kT3 = 1700001200;

// Drives the restore window's model with fake controls and a real engine. The controls are
// declared before the model because it works on them by reference, and messages posted to the
// window reach the model only while a test serves them with serveUntil.
class RestoreModel : public EngineFixture {
protected:
    FakeDialogItems items;
    FakeReportList list;
    std::unique_ptr<RestoreDlgModel> model;
    std::unique_ptr<ForwardingWindow> window;
    _DUVA_TASK_DATA task;
    // The list's row count each time a point's end arrived.
    std::vector<std::int32_t> rowsAtPointDone;

    // The base fixture comes first, since the task is built on what it provides. Keeping restore
    // points is switched on so that each run of this task leaves one behind.
    void SetUp() override {
        EngineFixture::SetUp();
        task = makeTask(5, "roll", dir("s"), dir("t"), &row);
        task.keepRestorePoints = 1;
    }
    // The model goes first because it was given the window's handle and the engine's manager; the
    // window follows, and the engine is taken down last.
    void TearDown() override {
        model.reset();
        window.reset();
        EngineFixture::TearDown();
    }

    // Builds the window in the order the model needs: handle and task are set before initDialog,
    // which starts the loading. It returns without waiting for the points, so a test can look at
    // the state in between. An empty loader leaves the choice to the model.
    void open(RestoreDlgModel::PointLoader loader = {}) {
        model = std::make_unique<RestoreDlgModel>(items, std::move(loader));
        window = std::make_unique<ForwardingWindow>([this](const pw::Message& m) {
            model->onMessage(m);
            // Counted after the model has handled the message, so the number already lacks the row
            // of the point just finished.
            if (m.message == WM_SYNC_RESTORE_POINT_DONE) rowsAtPointDone.push_back(list.rowCount());
        });
        model->setWindow(window->handle());
        model->setTaskInfo(task, *mgr, task.taskNo);
        model->initDialog(list);
    }
    void openLoaded() {
        open();
        ASSERT_TRUE(serveUntil([&] { return model->loaded(); }));
    }
    // Selects a row, presses Restore and serves messages until the model says the restore is over.
    // The model must report restoring right after the command, before a single message is served.
    void restoreRow(std::int32_t r) {
        model->onListClick(r);
        model->onCommand(M::IDC_RESTORE);
        ASSERT_TRUE(model->restoring());
        ASSERT_TRUE(serveUntil([&] { return !model->restoring(); }));
    }
    // Three runs: a.txt created, then overwritten, then b.txt created and a.txt overwritten again.
    std::vector<std::string> threePoints() {
        // Returns the paths of the points, oldest first. Undoing the third run brings a.txt back
        // to v2 and removes b.txt, undoing the second brings back v1, and undoing the first would
        // remove a.txt.
        PointMaker points(*mgr, journal);
        std::vector<std::string> made;
        writeFile(dir("s/a.txt"), "v1", kOld);
        testenv::makeDirs(dir("t"));
        made.push_back(points.run(task));
        // "v1" and "v2" have the same length, so the later file time is what tells the next run
        // that the file changed.
        writeFile(dir("s/a.txt"), "v2", kOld + 100);
        made.push_back(points.run(task));
        writeFile(dir("s/a.txt"), "v3", kOld + 200);
        writeFile(dir("s/b.txt"), "b");
        made.push_back(points.run(task));
        // The runs follow each other within moments, so their own times could coincide. Fixed
        // times make the order and the row data predictable.
        const std::int64_t times[] = {kT1, kT2, kT3};
        for (std::size_t i = 0; i < made.size(); ++i) PointMaker::setCreationTime(made[i], times[i]);
        return made;
    }
};

} // namespace

TEST_F(RestoreModel, TheMiddleOfThreePointsRestoresItAndTheNewestNewestFirst) {
    const std::vector<std::string> made = threePoints();
    EXPECT_EQ(testenv::readText(dir("t/a.txt")), "v3");
    openLoaded();
    ASSERT_EQ(list.rowCount(), 3);
    // The rows run from oldest to newest, so row 0 is kT1, row 1 is kT2 and row 2 is kT3.
    EXPECT_EQ(list.rowData(1), kT2);
    EXPECT_EQ(list.cellText(1, 0), platform::localeDateTimeText(kT2));
    EXPECT_EQ(list.cellText(2, 1), u"2");  // b.txt created, a.txt overwritten
    EXPECT_EQ(list.cellText(2, 2), u"0 MB");
    restoreRow(1);
    // The engine reported the newest first, then the middle; each took its row with it.
    EXPECT_EQ(window->wParamsOf(WM_SYNC_RESTORE_POINT_DONE),
              (std::vector<std::uintptr_t>{static_cast<std::uint32_t>(kT3), static_cast<std::uint32_t>(kT2)}));
    // Three rows at the start: the newest point leaves two, the middle one leaves one.
    EXPECT_EQ(rowsAtPointDone, (std::vector<std::int32_t>{2, 1}));
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.rowData(0), kT1);
    // The folders as they were when the middle point was made.
    EXPECT_EQ(testenv::readText(dir("t/a.txt")), "v1");
    // The third run created b.txt, so undoing that run deletes it.
    EXPECT_FALSE(testenv::exists(dir("t/b.txt")));
    // A point that was applied is removed from disk; the older one was not needed and can still be
    // restored later.
    EXPECT_TRUE(testenv::exists(made[0]));
    EXPECT_FALSE(testenv::exists(made[1]));
    EXPECT_FALSE(testenv::exists(made[2]));
    EXPECT_EQ(items.itemText(M::IDC_STATUS), u"Restore finished successfully.");
    // The selected row went with its point, so nothing is selected and both buttons are off again.
    EXPECT_FALSE(items.isItemEnabled(M::IDC_RESTORE));
    EXPECT_FALSE(items.isItemEnabled(M::IDC_DETAIL));
    EXPECT_EQ(items.itemText(M::IDC_RESTORE), u"Restore");
    EXPECT_EQ(model->points().size(), 1u);
}

// With equal times the creation time cannot tell the points apart, so the test follows the chosen
// one by its description path.
TEST_F(RestoreModel, OfTwoPointsOfOneSecondTheChosenOneIsRestored) {
    PointMaker points(*mgr, journal);
    writeFile(dir("s/first.txt"), "1");
    testenv::makeDirs(dir("t"));
    const std::string first = points.run(task);
    writeFile(dir("s/second.txt"), "2");
    const std::string second = points.run(task);
    PointMaker::setCreationTime(first, kT1);
    PointMaker::setCreationTime(second, kT1);
    openLoaded();
    ASSERT_EQ(list.rowCount(), 2);
    // Whichever the list shows second is chosen; the one above it stays.
    const auto listed = model->points();
    // The model's points are in the order of the rows, so the second element belongs to row 1.
    const std::string chosen = u8(std::next(listed.begin())->descriptionPath());
    const std::string other = chosen == first ? second : first;
    restoreRow(1);
    // One message only: a point with the same time that is listed above the chosen one does not
    // count as newer and is not applied.
    EXPECT_EQ(window->wParamsOf(WM_SYNC_RESTORE_POINT_DONE).size(), 1u);
    EXPECT_FALSE(testenv::exists(chosen));
    EXPECT_TRUE(testenv::exists(other));
    // Each run created one file, so undoing a run removes just that file. If the second point was
    // chosen, second.txt is gone and first.txt stays.
    EXPECT_EQ(testenv::exists(dir("t/first.txt")), chosen != first);
    EXPECT_EQ(testenv::exists(dir("t/second.txt")), chosen != second);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(u8(model->points().front().descriptionPath()), other);
}

TEST_F(RestoreModel, RestoreAndDetailWithoutARowAskForOne) {
    threePoints();
    clienttest::ScriptedPrompt prompt;
    openLoaded();
    EXPECT_FALSE(items.isItemEnabled(M::IDC_RESTORE));
    // The commands are sent although the buttons are disabled, which shows that the model checks
    // for a selection itself and asks once per command.
    model->onCommand(M::IDC_RESTORE);
    model->onCommand(M::IDC_DETAIL);
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>(2, "Please select a restore point.")));
    EXPECT_FALSE(model->restoring());
    model->onListClick(0);
    EXPECT_TRUE(items.isItemEnabled(M::IDC_RESTORE));
    EXPECT_TRUE(items.isItemEnabled(M::IDC_DETAIL));
}

TEST_F(RestoreModel, DetailHandsTheChosenPointAndTheNewerOnesNewestFirst) {
    threePoints();
    openLoaded();
    std::vector<std::int64_t> handed;
    std::int64_t handedTime = 0;
    // The times are copied out inside the callback, as the list is only lent to it for the call.
    model->setDetailOpener([&](std::int64_t time, const RestorePointList& points) {
        handedTime = time;
        for (const CRestorePoint& p : points) handed.push_back(p.creationTime());
    });
    // Row 0 is the oldest point, so going back to it needs all three, handed over in the order a
    // restore would apply them.
    model->onListClick(0);
    model->onCommand(M::IDC_DETAIL);
    EXPECT_EQ(handedTime, kT1);
    EXPECT_EQ(handed, (std::vector<std::int64_t>{kT3, kT2, kT1}));
}

TEST_F(RestoreModel, StopEndsWithTheFailedTextAndLeavesDetailAndRestoreEnabled) {
    threePoints();
    // The worker is held after its first copy, so Stop comes while the restore runs.
    std::atomic<int> copies{0};
    // Installed after the three runs, so only the restore is held. The hook runs on the worker
    // thread, hence the atomic counter, and resets the event at the first copy only, after which
    // the worker blocks at its next wait on it.
    factory.prepare = [&](HookedDataIO& io) {
        io.beforeCopy = [&](const _DUVA_SYNC_ITEM&) {
            if (copies++ == 0) pauseEvent()->reset();
            return S_FALSE;
        };
    };
    openLoaded();
    // The oldest point is chosen so that more work is still left after the first copy.
    model->onListClick(0);
    model->onCommand(M::IDC_RESTORE);
    ASSERT_EQ(items.itemText(M::IDC_RESTORE), u"Stop");
    // Returns once the worker really waits on the event, so the second press is certain to find
    // the restore unfinished.
    pauseEvent()->waitForWaiters(1);
    // The same button id stops a running restore. The test never sets the event again, so the stop
    // itself has to get the waiting worker going.
    model->onCommand(M::IDC_RESTORE);
    ASSERT_TRUE(serveUntil([&] { return !model->restoring(); }));
    EXPECT_EQ(items.itemText(M::IDC_STATUS),
              u"There are some items which can't be restored, please check the log for detail information.");
    EXPECT_TRUE(items.isItemEnabled(M::IDC_DETAIL));
    EXPECT_TRUE(items.isItemEnabled(M::IDC_RESTORE));
    EXPECT_EQ(items.itemText(M::IDC_RESTORE), u"Restore");
    // The points not applied whole keep their rows.
    const auto done = window->wParamsOf(WM_SYNC_RESTORE_POINT_DONE).size();
    // How many points were finished before the stop is left open; the row count has to agree with
    // it. One finished point, for example, leaves two rows.
    EXPECT_LT(done, 3u);
    EXPECT_EQ(static_cast<std::size_t>(list.rowCount()), 3u - done);
}

TEST_F(RestoreModel, ARestoreRefusedBecauseTheTaskRunsElsewhereSaysSo) {
    threePoints();
    clienttest::ScriptedPrompt prompt;
    openLoaded();
    // Holds the lock under the task's own name until the test ends, as another process running
    // this task would. The code in the message below is ERROR_BUSY (170, 0xAA) as an HRESULT.
    ChildLockHolder holder("roll");
    model->onListClick(0);
    model->onCommand(M::IDC_RESTORE);
    EXPECT_FALSE(model->restoring());
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Unexpected Error! Error Code = 0x800700AA"}));
    EXPECT_EQ(items.itemText(M::IDC_RESTORE), u"Restore");
    EXPECT_EQ(list.rowCount(), 3);
    model->onCancel();
    EXPECT_EQ(items.result(), pw::IDCANCEL);
}

TEST_F(RestoreModel, ARestoreRefusedByTheEngineIsShownAndTheWindowStaysUsable) {
    threePoints();
    clienttest::ScriptedPrompt prompt;
    openLoaded();
    // Another run of this engine is going on.
    startHeldRun(6);
    model->onListClick(0);
    model->onCommand(M::IDC_RESTORE);
    releaseHeldRun();
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Unexpected Error! Error Code = 0x800700AA"}));
    EXPECT_FALSE(model->restoring());
    // The held run must be finished before the window closes and the fixture is taken down.
    ASSERT_TRUE(serveUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); }));
    model->onCancel();
    EXPECT_EQ(items.result(), pw::IDCANCEL);
}

TEST_F(RestoreModel, ClosingWhileASlowLoaderRunsWaitsForIt) {
    threePoints();
    std::atomic<bool> loaderDone{false};
    // Does the real loading after a delay and sets the flag last, so a true flag means that the
    // loader was through. It captures a local by reference and therefore must not outlive the
    // test.
    open([&](RestorePointList& points, std::uint32_t taskNo) {
        std::this_thread::sleep_for(300ms);
        const HRESULT hr = CRestorePoint::loadRestorePoint(points, taskNo);
        loaderDone = true;
        return hr;
    });
    // The window opened while the loader was still asleep: opening does not wait for it, and
    // Restore stays off until the points are there.
    EXPECT_FALSE(model->loaded());
    EXPECT_FALSE(items.isItemEnabled(M::IDC_RESTORE));
    model->onCancel();
    // No message was served in between, so the flag can only be set because onCancel itself waited
    // for the loader.
    EXPECT_TRUE(loaderDone.load());
    EXPECT_EQ(items.result(), pw::IDCANCEL);
    model.reset();
    // The loader's message, if still queued, goes nowhere.
    window.reset();
    serveUntil([] { return false; }, 50ms);
}

TEST_F(RestoreModel, ATaskWithoutPointsListsNothing) {
    // No run was made, so the loader finishes with an empty list. The labels come from the task
    // and are filled in all the same.
    openLoaded();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_FALSE(items.isItemEnabled(M::IDC_RESTORE));
    EXPECT_EQ(items.itemText(M::IDC_TASKNAME), u"roll");
    EXPECT_EQ(items.itemText(M::IDC_LABEL_TASKNAME), u"Task Name:");
    EXPECT_EQ(items.itemText(M::IDC_DATA_TYPE), u"File");
    EXPECT_EQ(items.itemText(M::IDC_TRANSFER), u"Local");
    EXPECT_EQ(list.columnTitle(1), u"Quantity");
}

TEST(RestoreGuide, TheGermanAndFrenchFilesUseTheMediumBoldFontUpTo96Dpi) {
    using G = RestoreDlgModel::GuideFont;
    struct Case {
        const char16_t* file;
        std::int32_t dpi;
        G font;
    };
    // The limit of 96 is inclusive: German and French take the medium font at 72 and 96 and the
    // light one at 120 and 144. The other languages stay with the large font at each resolution
    // tried.
    const Case cases[] = {{u"UIStrings/ENG.ini", 96, G::LargeBold}, {u"UIStrings/ENG.ini", 192, G::LargeBold},
                          {u"UIStrings/DEU.ini", 96, G::MediumBold}, {u"UIStrings/DEU.ini", 120, G::Light},
                          {u"UIStrings/FRA.ini", 72, G::MediumBold}, {u"UIStrings/FRA.ini", 144, G::Light},
                          {u"UIStrings/ITA.ini", 96, G::LargeBold}};
    for (const Case& c : cases) EXPECT_EQ(RestoreDlgModel::guideFont(c.file, c.dpi), c.font) << c.dpi;
    // The value starts after the label's left edge and width plus a gap of 8 that grows with the
    // resolution: 16 + 80 + 8 = 104 at 96 dpi, 24 + 120 + 16 = 160 at 192 dpi.
    EXPECT_EQ(RestoreDlgModel::valueLeft(16, 80, 96), 104);
    EXPECT_EQ(RestoreDlgModel::valueLeft(24, 120, 192), 160);
}
