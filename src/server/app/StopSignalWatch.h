#pragma once
// SIGTERM and SIGINT read on a thread of their own: each arms the stop's deadline at once,
// whatever the window's thread is doing (a window's thread that is slow or stuck must not keep
// the program from ending), then asks for the stop through `stop`, which must not wait.
#include <atomic>
#include <functional>
#include <thread>

#include "platform/process/SignalChannel.h"
#include "server/app/StopDeadline.h"

class CStopSignalWatch {
public:
    CStopSignalWatch(platform::process::SignalChannel& channel, CStopDeadline& deadline, std::function<void()> stop);
    // Ends the thread (within a tenth of a second).
    ~CStopSignalWatch();
    CStopSignalWatch(const CStopSignalWatch&) = delete;
    CStopSignalWatch& operator=(const CStopSignalWatch&) = delete;

private:
    void run();

    platform::process::SignalChannel& signals_;
    CStopDeadline& deadline_;
    const std::function<void()> stop_;
    std::atomic<bool> ending_{false};
    std::thread thread_;
};
