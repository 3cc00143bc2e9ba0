/*
 * Checks a message system in the style of Win32: windows belong to the thread that made them, and
 * other threads reach them by posted messages or by calls that wait for the owner. The worker
 * tests let a background body talk to a window while the window's thread waits for that body to
 * end. The prompt tests check on which thread a question is shown. Tests use events, joins and a
 * final marker message to fix the order, not sleeps. The prompt service, the message wait and the
 * post hook are installed from outside and have to be taken out again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sync/ManualResetEvent.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/MessageWait.h"
#include "platform/window/PromptService.h"
#include "platform/window/Window.h"
#include "platform/window/WorkerThread.h"

using namespace platform::window;
using platform::sync::ManualResetEvent;

namespace {

// Pumps the calling thread's queue until a message with `stopAt` was dispatched.
void pumpUntil(std::uint32_t stopAt) {
    // The loop also ends when getMessage returns false, so returning from here does not by itself
    // prove that the message came; the callers check their own results.
    Message msg;
    while (getMessage(msg)) {
        dispatchMessage(msg);
        if (msg.message == stopAt) return;
    }
}

constexpr std::uint32_t kDone = WM_USER + 1;

} // namespace

TEST(WindowQueue, PostsFromManyThreadsArriveInEachSendersOrder) {
    // Only the thread that dispatches touches this list, so it needs no lock although four threads
    // post.
    std::vector<std::pair<std::uintptr_t, std::intptr_t>> got;
    ScopedWindow w([&](const Message& m) {
        if (m.message == WM_USER) got.emplace_back(m.wParam, m.lParam);
        return std::intptr_t{0};
    });
    std::vector<std::thread> senders;
    for (std::uintptr_t s = 0; s < 4; ++s)
        senders.emplace_back([&, s] {
            for (std::intptr_t i = 0; i < 200; ++i) ASSERT_TRUE(postMessage(w.handle(), WM_USER, s, i));
        });
    for (auto& t : senders) t.join();
    // Posted after the joins, so it queues behind all 800 messages and ends the pump only when
    // they have been handled.
    ASSERT_TRUE(postMessage(w.handle(), kDone, 0, 0));
    pumpUntil(kDone);
    ASSERT_EQ(got.size(), 800u);
    // One counter per sender. Messages of different senders may mix freely, but within one sender
    // the numbers must run 0, 1, 2 and so on.
    std::intptr_t next[4] = {0, 0, 0, 0};
    for (auto [s, i] : got) EXPECT_EQ(i, next[s]++);
}

TEST(WindowQueue, AGoneWindowRefusesPostsAndDropsWhatWasQueued) {
    int handled = 0;
    ScopedWindow other([&](const Message&) { return std::intptr_t{0}; });
    WindowHandle hwnd = createWindow([&](const Message&) {
        ++handled;
        return std::intptr_t{0};
    });
    ASSERT_TRUE(isWindow(hwnd));
    // Left in the queue on purpose; the window is destroyed before anything is dispatched.
    ASSERT_TRUE(postMessage(hwnd, WM_USER, 0, 0));
    ASSERT_TRUE(destroyWindow(hwnd));
    EXPECT_FALSE(isWindow(hwnd));
    EXPECT_FALSE(postMessage(hwnd, WM_USER, 0, 0));
    EXPECT_FALSE(postMessage(WindowHandle{}, WM_USER, 0, 0));
    EXPECT_FALSE(callOnWindowThread(hwnd, [] {}));
    // Pumping up to a marker for another window passes the place where the stale message was, so
    // handled staying 0 means it was dropped and not merely still waiting.
    ASSERT_TRUE(postMessage(other.handle(), kDone, 0, 0));
    pumpUntil(kDone);
    EXPECT_EQ(handled, 0);
    // A newer window never answers to the old handle.
    ScopedWindow newer([&](const Message&) { return std::intptr_t{0}; });
    EXPECT_NE(newer.handle(), hwnd);
}

TEST(WindowQueue, OnlyTheOwningThreadDestroysAWindow) {
    ScopedWindow w([](const Message&) { return std::intptr_t{0}; });
    // Starts as true so that the false has to come from the call on the wrong thread.
    bool destroyed = true;
    std::thread([&] { destroyed = destroyWindow(w.handle()); }).join();
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(isWindow(w.handle()));
}

TEST(WindowQueue, CallsFromOtherThreadsRunOnTheWindowThread) {
    ScopedWindow w([](const Message&) { return std::intptr_t{0}; });
    const auto self = std::this_thread::get_id();
    std::thread::id ranOn;
    bool ok = false;
    std::thread caller([&] {
        // This blocks the caller until the pump below runs the function. The marker is posted only
        // afterwards, so the pump cannot stop before the call is done.
        ok = callOnWindowThread(w.handle(), [&] { ranOn = std::this_thread::get_id(); });
        postMessage(w.handle(), kDone, 0, 0);
    });
    pumpUntil(kDone);
    caller.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(ranOn, self);
}

TEST(WindowQueue, ACallToAThreadThatEndsIsAbandonedNotHung) {
    WindowHandle hwnd;
    ManualResetEvent created, callQueued;
    std::thread owner([&] {
        hwnd = createWindow([](const Message&) { return std::intptr_t{0}; });
        // The hook is set before created is signalled, so the call made by the main thread cannot
        // arrive unnoticed. The events also order the access to hwnd: it is written before
        // created.set and read after created.wait.
        MessageQueue::current()->setPostHook([&] { callQueued.set(); });
        created.set();
        callQueued.wait();
        // Ends without taking messages; the window is left behind.
    });
    created.wait();
    bool ran = false;
    // The owner ends with this call still queued. The caller has to come back with false instead
    // of waiting for a thread that no longer exists.
    EXPECT_FALSE(callOnWindowThread(hwnd, [&] { ran = true; }));
    owner.join();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(postMessage(hwnd, WM_USER, 0, 0));
}

TEST(WorkerThread, WaitDispatchesMessagesAndCallsUntilTheWorkerEnds) {
    std::vector<std::uint32_t> seen;
    ScopedWindow w([&](const Message& m) {
        seen.push_back(m.message);
        return std::intptr_t{0};
    });
    WorkerThread worker;
    // Written by the function that the worker sends over, which runs on this thread during the
    // wait; seen is filled here too, so neither needs a lock.
    int answer = -1;
    ManualResetEvent goOn;
    ASSERT_EQ(worker.start([&] {
        postMessage(w.handle(), WM_USER + 1, 0, 0);
        // A question to the window thread while that thread waits for us.
        callOnWindowThread(w.handle(), [&] { answer = 2; });
        postMessage(w.handle(), WM_USER + 2, 0, 0);
        goOn.wait();
        postMessage(w.handle(), WM_USER + 3, 0, 0);
    }), 0u);
    // The first body cannot have ended yet: its call needs this thread to serve messages, and goOn
    // is still unset.
    EXPECT_EQ(worker.start([] {}), 170u);  // one body at a time
    // Must come before the wait, which ends only with the body, and the body stops at goOn.
    goOn.set();
    worker.waitServingMessages();
    EXPECT_FALSE(worker.exists());
    EXPECT_EQ(answer, 2);
    // The third message is posted as the body's last act, so the wait must still dispatch what is
    // queued when the worker ends.
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
}

TEST(WorkerThread, AWaitStartedByAMessageHandledDuringAWaitEndsBothWaits) {
    // A window that stops the run on a message while its thread already waits for the worker
    // (the user presses Stop during a run): the inner wait joins, the outer one must not again.
    WorkerThread worker;
    int inner = 0;
    ScopedWindow w([&](const Message&) {
        // Runs nested inside the outer wait at the end of the test. This inner wait joins the
        // thread; when the handler returns, the outer one must find the worker gone, as a second
        // join of the same thread would throw.
        worker.waitServingMessages();
        ++inner;
        return std::intptr_t{0};
    });
    ManualResetEvent goOn;
    ASSERT_EQ(worker.start([&] {
        postMessage(w.handle(), WM_USER, 0, 0);
        goOn.wait();
    }), 0u);
    // The release comes from a third thread because this one is about to block in the wait.
    std::thread releaser([&] { goOn.set(); });
    EXPECT_NO_THROW(worker.waitServingMessages());
    releaser.join();
    EXPECT_EQ(inner, 1);
    EXPECT_FALSE(worker.exists());
}

TEST(WorkerThread, AQuitSeenWhileWaitingIsKept) {
    WorkerThread worker;
    int handled = 0;
    ScopedWindow w([&](const Message&) { return std::intptr_t{++handled}; });
    // Queued before the worker starts, so the wait is sure to meet it while serving messages.
    postQuitMessage(3);
    ASSERT_EQ(worker.start([&] { postMessage(w.handle(), WM_USER, 0, 0); }), 0u);
    worker.waitServingMessages();
    Message msg;
    while (peekMessage(msg) && msg.message != WM_QUIT) dispatchMessage(msg);
    EXPECT_EQ(msg.message, WM_QUIT);
    // The exit code travels in wParam and must still be there after the wait. The window's message
    // may be handled during the wait or in the loop above; either way it is counted once.
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(handled, 1);
}

TEST(WorkerThread, StartsAgainAfterAnEndedBody) {
    WorkerThread worker;
    std::atomic<int> runs{0};
    for (int i = 0; i < 3; ++i) {
        // The wait has to leave the worker ready for a new body, or the second start would be
        // refused.
        ASSERT_EQ(worker.start([&] { ++runs; }), 0u);
        worker.waitServingMessages();
    }
    EXPECT_EQ(runs.load(), 3);
}

namespace {
// Stands in for a real dialog: it records the thread and the texts and answers at once. The views
// are copied into strings so that the tests can compare them after the call is over.
class ScriptedPrompt : public IPromptService {
public:
    std::thread::id shownOn;
    std::u16string text, caption;
    int messageBox(WindowHandle, std::u16string_view t, std::u16string_view c, std::uint32_t type) override {
        shownOn = std::this_thread::get_id();
        text = t;
        caption = c;
        // The match is exact, so any other type, including one with icon bits added, is answered
        // with IDOK.
        return type == MB_YESNO ? IDYES : IDOK;
    }
};
} // namespace

TEST(PromptService, AWorkerQuestionIsShownOnTheOwnerThread) {
    ScriptedPrompt prompt;
    EXPECT_EQ(messageBox({}, u"q", u"c", MB_YESNO), 0);  // nothing installed
    setPromptService(&prompt);
    ScopedWindow owner([](const Message&) { return std::intptr_t{0}; });
    WorkerThread worker;
    int answer = 0;
    // The worker blocks in messageBox while the wait below serves the owner's queue; without that
    // the question would never be shown.
    ASSERT_EQ(worker.start([&] { answer = messageBox(owner.handle(), u"Delete?", u"Title", MB_YESNO); }), 0u);
    worker.waitServingMessages();
    // The service is a local object, so the pointer has to be withdrawn before the test returns.
    setPromptService(nullptr);
    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(prompt.shownOn, std::this_thread::get_id());
    EXPECT_EQ(prompt.text, u"Delete?");
    EXPECT_EQ(prompt.caption, u"Title");
}

namespace {
class AnyThreadPrompt : public ScriptedPrompt {
public:
    // This answer alone moves the question from the owner's thread to the caller's.
    bool callableFromAnyThread() const override { return true; }
};
} // namespace

TEST(PromptService, AServiceThatServesAnyThreadIsAskedOnTheCallingThread) {
    AnyThreadPrompt prompt;
    setPromptService(&prompt);
    ScopedWindow owner([](const Message&) { return std::intptr_t{0}; });
    // Written in the thread and read only after the join.
    std::thread::id worker;
    int answer = 0;
    std::thread t([&] {
        worker = std::this_thread::get_id();
        answer = messageBox(owner.handle(), u"q", u"c", MB_OKCANCEL | MB_ICONEXCLAMATION);
    });
    t.join();  // no message is taken here: the service needs none of this thread's
    setPromptService(nullptr);
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(prompt.shownOn, worker);
}

TEST(MessageWait, AnInstalledWaitServesTheWorkerWaitAndIsWokenWhenTheWorkerEnds) {
    // The shape of another event loop: messages are taken only when the post hook asked for a
    // visit, and the wait ends only when the worker's end woke it.
    auto queue = MessageQueue::current();
    std::mutex m;
    std::condition_variable cv;
    int visitsAsked = 0;
    // Runs on the posting thread, so the counter is changed under the mutex that the waiting loop
    // uses.
    queue->setPostHook([&] {
        std::lock_guard<std::mutex> lock(m);
        ++visitsAsked;
        cv.notify_all();
    });
    int waits = 0, dispatched = 0;
    setMessageWait([&](const std::function<bool()>& done) {
        ++waits;
        int seen = 0;
        while (!done()) {
            std::unique_lock<std::mutex> lock(m);
            // Compares counts instead of trusting the signal: a post that came before this wait
            // began already makes visitsAsked differ from seen, so it cannot be missed.
            cv.wait(lock, [&] { return visitsAsked != seen; });
            seen = visitsAsked;
            // Released before dispatching, because a handler that posts would run the hook on this
            // thread, and the hook takes the same mutex.
            lock.unlock();
            Message msg;
            while (queue->peek(msg)) dispatched += dispatchMessage(msg) != 0;
        }
    });
    // Returns 1 so that each dispatched message adds one to the count.
    ScopedWindow w([](const Message&) { return std::intptr_t{1}; });
    WorkerThread worker;
    ASSERT_EQ(worker.start([&] { postMessage(w.handle(), WM_USER, 0, 0); }), 0u);
    worker.waitServingMessages();
    // The wait and the hook both hold references to locals of this test and must be gone before
    // those are.
    setMessageWait({});
    queue->setPostHook({});
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(worker.exists());
    // The worker may have ended before its message was taken. Emptying the queue here makes the
    // total 1 in either case.
    Message rest;
    while (queue->peek(rest)) dispatched += dispatchMessage(rest) != 0;
    EXPECT_EQ(dispatched, 1);
}
