#pragma once
// The last word of a stop: once armed, the program ends by itself when it has not ended within
// its time, whatever one of its threads is doing. The stop in order (questions denied,
// discovery stopped, every connection cut and its worker waited for) ends within a second or
// two; a worker inside a step that nothing cuts short must not keep the program alive. Files
// a worker was writing are temp files until their rename, so an end here loses nothing written
// before. Its thread waits from the start, so arming it needs nothing the program may have run
// out of (threads, descriptors, memory).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class CStopDeadline {
public:
    static constexpr std::chrono::seconds kDefaultLimit{5};

    // Starts its thread (a failure to start one throws, as the program starts).
    explicit CStopDeadline(std::chrono::milliseconds limit = kDefaultLimit, int exitCode = 0);
    // Disarms.
    ~CStopDeadline();
    CStopDeadline(const CStopDeadline&) = delete;
    CStopDeadline& operator=(const CStopDeadline&) = delete;

    // Starts the count (a second call changes nothing): when disarm() has not come within the
    // limit, the end is logged and the process exits with the exit code at once. Any thread.
    void arm();
    // The stop is done: the count ends.
    void disarm();

private:
    void run();

    const std::chrono::milliseconds limit_;
    const int exitCode_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool done_ = false;
    std::chrono::steady_clock::time_point armedAt_;
    std::thread thread_;
};
