/*
 * Checks how PowerEventRelay passes power and session events on to subscribed windows. Suspend and
 * resume are posted and reach a handler once the window's thread dispatches them, while
 * queryEndSession holds its caller until the handler has returned. The handlers run on the test's
 * own thread, so each test has to pump or serve messages before it can see a result.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/window/Window.h"
#include "platform/window/WorkerThread.h"
#include "ui/core/PowerEvents.h"

namespace pw = platform::window;

TEST(PowerEvents, SuspendAndResumeArePostedToEverySubscriber) {
    std::vector<std::pair<std::uint32_t, std::uintptr_t>> a, b;
    pw::ScopedWindow wa([&](const pw::Message& m) {
        a.emplace_back(m.message, m.wParam);
        return std::intptr_t{0};
    });
    pw::ScopedWindow wb([&](const pw::Message& m) {
        b.emplace_back(m.message, m.wParam);
        return std::intptr_t{0};
    });
    PowerEventRelay relay;
    relay.subscribe(wa.handle());
    relay.subscribe(wb.handle());
    // Subscribing twice must not deliver twice: b expects a single suspend.
    relay.subscribe(wb.handle());
    relay.suspend();
    // The suspend already posted to wa still arrives; just the later resume passes it by.
    relay.unsubscribe(wa.handle());
    relay.resume();
    pw::Message msg;
    while (pw::peekMessage(msg)) pw::dispatchMessage(msg);
    using E = std::vector<std::pair<std::uint32_t, std::uintptr_t>>;
    EXPECT_EQ(a, (E{{pw::WM_POWERBROADCAST, PBT_APMSUSPEND}}));
    EXPECT_EQ(b, (E{{pw::WM_POWERBROADCAST, PBT_APMSUSPEND}, {pw::WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC}}));
}

TEST(PowerEvents, QueryEndSessionReturnsOnlyAfterTheWindowHandledItOnItsThread) {
    // The window's thread is busy waiting for a worker (a run); the session's end reaches it
    // there, and the source is held until the handler returned.
    PowerEventRelay relay;
    std::thread::id handledOn;
    bool handlerDone = false;
    pw::ScopedWindow w([&](const pw::Message& m) {
        if (m.message == pw::WM_QUERYENDSESSION) {
            handledOn = std::this_thread::get_id();
            handlerDone = true;
        }
        return std::intptr_t{1};
    });
    relay.subscribe(w.handle());
    pw::WorkerThread source;
    bool doneSeenBySource = false;
    ASSERT_EQ(source.start([&] {
        relay.queryEndSession();
        doneSeenBySource = handlerDone;
    }), 0u);
    // This wait has to serve messages. A plain join would deadlock, since the source waits for a
    // handler that can run on this thread alone.
    source.waitServingMessages();
    EXPECT_TRUE(doneSeenBySource);
    EXPECT_EQ(handledOn, std::this_thread::get_id());

    // A window that is gone is dropped, not waited for.
    pw::ScopedWindow gone([](const pw::Message&) { return std::intptr_t{0}; });
    relay.subscribe(gone.handle());
    gone.reset();
    relay.resume();
    // The one left is w.
    EXPECT_EQ(relay.subscribers(), 1u);
}
