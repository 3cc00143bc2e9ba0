/*
 * Checks an event that stays set until it is reset, with real threads blocked on it. Each test
 * waits until the threads are known to be waiting before it looks at their progress, so no sleeps
 * are needed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sync/ManualResetEvent.h"

using platform::sync::ManualResetEvent;

TEST(ManualResetEvent, SetReleasesEveryWaiterAndStaysSet) {
    ManualResetEvent ev(false);
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&, i] {
            ev.wait();
            std::lock_guard<std::mutex> lock(m);
            order.push_back(i);
        });
    }
    ev.waitForWaiters(3);
    {
        // order is shared with the waiters, so it is read under their lock.
        std::lock_guard<std::mutex> lock(m);
        EXPECT_TRUE(order.empty());  // nobody passed an unset event
    }
    ev.set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(order.size(), 3u);
    // Manual reset: still set for a later waiter.
    EXPECT_TRUE(ev.isSet());
    ev.wait();
    EXPECT_TRUE(ev.waitFor(std::chrono::milliseconds(0)));
}

TEST(ManualResetEvent, ResetHoldsWaitersUntilSetAgain) {
    ManualResetEvent ev(true);
    ev.reset();
    EXPECT_FALSE(ev.isSet());
    EXPECT_FALSE(ev.waitFor(std::chrono::milliseconds(0)));

    std::atomic<int> passed{0};
    std::thread t([&] {
        ev.wait();
        passed.store(1);
    });
    ev.waitForWaiters(1);
    // Sampled before set, while the thread is surely still blocked; the comparison comes after the
    // join.
    const int before = passed.load();
    ev.set();
    t.join();
    EXPECT_EQ(before, 0);
    EXPECT_EQ(passed.load(), 1);
}
