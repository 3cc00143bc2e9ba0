/*
 * A watchdog thread that ends the process when a stop takes too long. It waits on one condition
 * variable in two stages, first until armed or done, then until done or out of time; arm() and
 * disarm() set the flags under the same mutex and wake it.
 */
#include "server/app/StopDeadline.h"

#include <unistd.h>

#include "common/log/DebugLog.h"

// thread_ is the last member, so the mutex and the flags exist before run() can touch them.
CStopDeadline::CStopDeadline(std::chrono::milliseconds limit, int exitCode)
    : limit_(limit), exitCode_(exitCode), thread_(&CStopDeadline::run, this) {}

CStopDeadline::~CStopDeadline() { disarm(); }

void CStopDeadline::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return armed_ || done_; });
    if (changed_.wait_until(lock, armedAt_ + limit_, [this] { return done_; })) return;
    // The mutex is still held here, so a disarm() that comes now waits and the exit stands.
    // _exit() runs no destructors or exit handlers, which a stuck thread could block.
    LOG_ERR(u" (CStopDeadline::arm)", u"The stop did not end within %d ms: the program ends now",
            static_cast<int>(limit_.count()));
    ::_exit(exitCode_);
}

void CStopDeadline::arm() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (armed_ || done_) return;
        armed_ = true;
        armedAt_ = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
}

void CStopDeadline::disarm() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        done_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}
