/*
 * Polls the signal channel on its own thread and turns SIGTERM or SIGINT into an armed deadline
 * followed by the stop callback. The loop goes on afterwards, so a second signal calls the
 * callback again.
 */
#include "server/app/StopSignalWatch.h"

#include <csignal>
#include <poll.h>

namespace {

// The thread looks whether it is to end this often.
constexpr int kSliceMs = 100;

} // namespace

CStopSignalWatch::CStopSignalWatch(platform::process::SignalChannel& channel, CStopDeadline& deadline,
                                   std::function<void()> stop)
    : signals_(channel), deadline_(deadline), stop_(std::move(stop)), thread_(&CStopSignalWatch::run, this) {}

CStopSignalWatch::~CStopSignalWatch() {
    ending_ = true;
    thread_.join();
}

void CStopSignalWatch::run() {
    while (!ending_.load()) {
        pollfd p{signals_.fd(), POLLIN, 0};
        // A timeout (0) and an interrupted poll (-1) both lead back to the ending_ check, which is
        // what keeps the destructor's join short.
        if (::poll(&p, 1, kSliceMs) <= 0) continue;
        const std::uint64_t got = signals_.drain();
        if (!platform::process::SignalChannel::has(got, SIGTERM) && !platform::process::SignalChannel::has(got, SIGINT))
            continue;
        deadline_.arm();
        stop_();
    }
}
