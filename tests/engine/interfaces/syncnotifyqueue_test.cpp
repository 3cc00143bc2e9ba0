/*
 * Checks a queue that carries progress and result records from a worker thread to a window, and
 * the default answers of the dialog interface. The worker pushes a record and then posts a
 * message; the window's handler pops one record for that message, so queue and message order must
 * agree. The queue is one shared instance, which the fixture releases around its tests. Two
 * further tests need no queue: one builds a result record under a fixed time zone, the other calls
 * an interface that overrides a single method.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "engine/interfaces/Interface.h"
#include "engine/interfaces/SyncMessages.h"
#include "engine/interfaces/SyncNotifyQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WorkerThread.h"
#include "support/TestEnv.h"

using namespace platform::window;

namespace {

// Releasing before as well as after means a test does not inherit an instance that other code in
// the same program left behind.
struct QueueFixture : ::testing::Test {
    void SetUp() override { CSyncNotifyQueue::releaseInstance(); }
    void TearDown() override { CSyncNotifyQueue::releaseInstance(); }
};

} // namespace

using SyncNotifyQueue = QueueFixture;

TEST_F(SyncNotifyQueue, ProgressPushedByAWorkerIsPoppedInOrderOnePerMessage) {
    CSyncNotifyQueue* queue = CSyncNotifyQueue::getInstance();
    std::vector<std::uint32_t> popped;
    bool sawRunEnd = false;
    // The handler pops a single record per progress message, so a missing or surplus record shows
    // up as a failed pop or as a wrong list.
    ScopedWindow preview([&](const Message& m) {
        if (m.message == WM_SYNC_PREVIEW_PROGRESS) {
            _DUVA_PAIR_PROGRESS p;
            EXPECT_TRUE(queue->popPairProgress(p));
            popped.push_back(p.pairId);
        } else if (m.message == WM_SYNC_PREVIEWED_SYNC_FINISHED) {
            sawRunEnd = true;
        }
        return std::intptr_t{0};
    });
    WorkerThread worker;
    ASSERT_EQ(worker.start([&] {
        for (std::uint32_t id : {7u, 3u, 9u}) {
            _DUVA_PAIR_PROGRESS p;
            p.pairId = id;
            p.created = 1;
            // The push must come before the post. The window thread may handle the message at
            // once, and popPairProgress would then find the queue empty.
            queue->pushPairProgress(p);
            postMessage(preview.handle(), WM_SYNC_PREVIEW_PROGRESS, 0, 0);
        }
        // Posted last by the same thread, so it arrives behind the three progress messages and can
        // end the loop below.
        postMessage(preview.handle(), WM_SYNC_PREVIEWED_SYNC_FINISHED, 1, 0);
    }), 0u);
    // Messages may be handled during this wait or in the loop after it. The loop tests sawRunEnd
    // first, so it asks for no further message once the end was seen.
    worker.waitServingMessages();
    Message msg;
    while (!sawRunEnd && getMessage(msg)) dispatchMessage(msg);
    EXPECT_EQ(popped, (std::vector<std::uint32_t>{7, 3, 9}));
    _DUVA_PAIR_PROGRESS none;
    // A value no record had, to show that a failed pop leaves the caller's record untouched.
    none.pairId = 42;
    EXPECT_FALSE(queue->popPairProgress(none));
    EXPECT_EQ(none.pairId, 42u);
}

TEST_F(SyncNotifyQueue, ClearEmptiesBothQueuesAndDetachesTheContextListOnly) {
    CSyncNotifyQueue* queue = CSyncNotifyQueue::getInstance();
    EXPECT_EQ(queue->previewResult().success, 1);
    EXPECT_EQ(queue->previewResult().creates, 0u);
    TaskContextList tasks;
    // Success is 0 here because a new result starts with 1; a clear that reset the whole result
    // would be noticed. The totals 4, 5 and 6 serve the same purpose.
    queue->previewResult() = _DUVA_PREVIEW_RESULT{&tasks, 0, 4, 5, 6};
    queue->pushPairProgress(_DUVA_PAIR_PROGRESS{});
    queue->pushTaskResult(100, 3);
    queue->clear();
    _DUVA_PAIR_PROGRESS p;
    _DUVA_TASK_RESULT r;
    EXPECT_FALSE(queue->popPairProgress(p));
    EXPECT_FALSE(queue->popTaskResult(r));
    // The list belongs to this test, so clear drops the pointer while the success flag and the
    // totals stay.
    EXPECT_EQ(queue->previewResult().tasks, nullptr);
    EXPECT_EQ(queue->previewResult().success, 0);
    EXPECT_EQ(queue->previewResult().creates, 4u);
    EXPECT_EQ(queue->previewResult().deletes, 5u);
    EXPECT_EQ(queue->previewResult().overwrites, 6u);
}

TEST_F(SyncNotifyQueue, ResultsComeOutInOrderAndReleaseStartsAFreshQueue) {
    CSyncNotifyQueue* queue = CSyncNotifyQueue::getInstance();
    EXPECT_EQ(CSyncNotifyQueue::getInstance(), queue);
    queue->pushTaskResult(10, 1);
    queue->pushTaskResult(20, 2);
    _DUVA_TASK_RESULT r;
    ASSERT_TRUE(queue->popTaskResult(r));
    EXPECT_EQ(r.finishTime, 10);
    EXPECT_EQ(r.itemsCompleted, 1u);
    // The old pointer is not used after this. It is not compared with the new one either, since a
    // new instance could get the same address.
    CSyncNotifyQueue::releaseInstance();
    CSyncNotifyQueue* fresh = CSyncNotifyQueue::getInstance();
    EXPECT_FALSE(fresh->popTaskResult(r));  // the 20 went with the old queue
}

TEST(SyncNotifyRecords, ANewTaskResultHoldsTheFirstOf2010LocalTime) {
    testenv::ScopedEnv tz(std::map<std::string, std::optional<std::string>>{{"TZ", "Europe/Berlin"}});
    // Makes the C library take up the new TZ before the record works out its local time.
    tzset();
    _DUVA_TASK_RESULT r;
    // Berlin is one hour ahead of UTC in winter, so local midnight is 1262304000 - 3600 =
    // 1262300400.
    EXPECT_EQ(r.finishTime, 1262300400);  // 2009-12-31 23:00:00 UTC
    EXPECT_EQ(r.itemsCompleted, 0u);
}

namespace {
class HandleOnly : public CInterface {
public:
    WindowHandle getWindowHandle() override { return WindowHandle{77}; }
};
} // namespace

TEST(SyncInterface, ADialogThatOverridesOneSlotGetsZeroFromEveryOther) {
    HandleOnly dlg;
    // Calling through the base reference shows that the override is reached by virtual dispatch
    // and that the other calls land in the base defaults.
    CInterface& i = dlg;
    _DUVA_DELETE_CONFLICT del;
    del.choice = 1;
    _DUVA_OVERWRITE_CONFLICT ow;
    ow.choice = 2;
    EXPECT_EQ(i.getWindowHandle(), WindowHandle{77});
    EXPECT_EQ(i.confirmDelete(&del), 0);
    EXPECT_EQ(i.confirmOverwrite(&ow), 0);
    EXPECT_EQ(i.confirmPreviewDelete(&del), 0);
    EXPECT_EQ(i.confirmPreviewOverwrite(&ow), 0);
    EXPECT_EQ(del.choice, 1);  // the defaults answer nothing
    EXPECT_EQ(ow.choice, 2);
    EXPECT_EQ(i.showPreviewResult(1, 2, 3, 4), 0);
    EXPECT_EQ(i.updatePreviewProgress({}), 0);
    EXPECT_EQ(i.addPreviewTasks(nullptr), 0);
    EXPECT_EQ(i.finishPreviewedSync(1), 0);
    EXPECT_EQ(i.updateRestoreProgress(5000), 0);
    EXPECT_EQ(i.loadRestorePoints(), 0);
    EXPECT_EQ(i.finishRestore(1), 0);
    EXPECT_EQ(i.removeRestorePointItem(12345), 0);
    EXPECT_EQ(i.addFoundHost(u"10.0.0.1", u"pc"), 0);
    EXPECT_EQ(i.addPreviewPairs(nullptr), 0);
    EXPECT_EQ(i.updateSaveProgress(100, 1), 0);
    EXPECT_EQ(i.finishSave(1), 0);
}
