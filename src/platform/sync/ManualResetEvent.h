#pragma once
// An event that stays signalled until it is reset, releasing every waiter while it is set.
// Safe to set, reset and wait from any thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace platform::sync {

class ManualResetEvent {
public:
    explicit ManualResetEvent(bool signalled = false) : set_(signalled) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void set();
    void reset();
    bool isSet() const;
    // Blocks until the event is set.
    void wait() const;
    // True when the event was set within `timeout`.
    bool waitFor(std::chrono::milliseconds timeout) const;
    // Blocks until at least `count` threads are held in wait() at once: how a controller learns
    // that a worker has reached the event.
    void waitForWaiters(std::size_t count) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    mutable std::condition_variable waitersCv_;
    mutable std::size_t waiters_ = 0;
    bool set_;
};

} // namespace platform::sync
