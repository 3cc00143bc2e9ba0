#pragma once
// Signals that a program handles in its own loop, never in a handler: they are blocked for the
// whole process and read from a descriptor. Make it first thing in main, before any thread
// starts, so every thread inherits the blocked mask and no signal lands on a worker.
#include <csignal>
#include <cstdint>
#include <initializer_list>

namespace platform::process {

class SignalChannel {
public:
    explicit SignalChannel(std::initializer_list<int> numbers);
    // Restores the signal mask of before.
    ~SignalChannel();
    SignalChannel(const SignalChannel&) = delete;
    SignalChannel& operator=(const SignalChannel&) = delete;

    // The descriptor to poll; -1 when the signals could not be blocked or the descriptor made.
    int fd() const { return fd_; }
    // Reads every pending signal without waiting; bit n of the result is set for signal n.
    std::uint64_t drain();
    static bool has(std::uint64_t drained, int signal) { return signal > 0 && signal < 64 && (drained >> signal) & 1u; }

private:
    sigset_t set_{}, old_{};
    bool blocked_ = false;
    int fd_ = -1;
};

} // namespace platform::process
