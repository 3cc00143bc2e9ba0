/*
 * Keeps a flag under a mutex and wakes waiting threads when it is set. A second condition variable
 * announces arrivals in wait(), which waitForWaiters() counts.
 */
#include "platform/sync/ManualResetEvent.h"

namespace platform::sync {

void ManualResetEvent::set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    cv_.notify_all();
}

void ManualResetEvent::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool ManualResetEvent::isSet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

void ManualResetEvent::wait() const {
    std::unique_lock<std::mutex> lock(mutex_);
    if (set_) return;
    ++waiters_;
    // The mutex stays held until cv_.wait() releases it, so a thread that has been counted cannot
    // miss a following set().
    waitersCv_.notify_all();
    cv_.wait(lock, [this] { return set_; });
    --waiters_;
}

void ManualResetEvent::waitForWaiters(std::size_t count) const {
    std::unique_lock<std::mutex> lock(mutex_);
    waitersCv_.wait(lock, [this, count] { return waiters_ >= count; });
}

bool ManualResetEvent::waitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, timeout, [this] { return set_; });
}

} // namespace platform::sync
