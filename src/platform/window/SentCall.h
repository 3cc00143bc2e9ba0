#pragma once
// A function that one thread hands to another thread's message queue and waits for: it runs
// when the owning thread next takes messages, or is abandoned when that queue closes first.
#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform::window {

class SentCall {
public:
    explicit SentCall(std::function<void()> fn) : fn_(std::move(fn)) {}
    SentCall(const SentCall&) = delete;
    SentCall& operator=(const SentCall&) = delete;

    // On the owning thread: runs the function once and releases the sender.
    void run();
    // The function will never run; releases the sender.
    void abandon();
    // The sender's wait: true when the function ran, false when it was abandoned.
    bool wait();

private:
    enum class State { Pending, Running, Done, Abandoned };

    std::function<void()> fn_;
    std::mutex mutex_;
    std::condition_variable cv_;
    State state_ = State::Pending;
};

} // namespace platform::window
