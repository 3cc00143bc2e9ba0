#include "server/app/StopDeadline.h"

#include <unistd.h>

#include "common/log/DebugLog.h"

CStopDeadline::CStopDeadline(std::chrono::milliseconds limit, int exitCode) : limit_(limit), exitCode_(exitCode) {}

CStopDeadline::~CStopDeadline() { disarm(); }

void CStopDeadline::arm() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (armed_ || done_) return;
    armed_ = true;
    thread_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_for(lock, limit_, [this] { return done_; })) return;
        LOG_ERR(u" (CStopDeadline::arm)", u"The stop did not end within %d ms: the program ends now",
                static_cast<int>(limit_.count()));
        ::_exit(exitCode_);
    });
}

void CStopDeadline::disarm() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        done_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}
