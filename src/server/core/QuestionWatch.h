#pragma once
// The TCP front's watch over the connections whose handler waits for the user's answer to a
// connection request: each watched descriptor is in the front's poller for the peer's end, and
// its question is withdrawn when the peer ends the connection or when the question's time is
// up. A withdrawal and unwatch() exclude each other: once unwatch() returns, the watch touches
// that question no more.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "server/core/ConnectionWatch.h"

class QuestionWatch final : public IConnectionWatch {
public:
    using Clock = std::chrono::steady_clock;

    // The poller's tags of watches: this bit and a number.
    static constexpr std::uint64_t kTag = 1ull << 62;
    static bool isTag(std::uint64_t tag) { return (tag & (3ull << 62)) == kTag; }

    // Over the poller `epollFd`, whose passes call expire() at least once a second; a question
    // is withdrawn unanswered `time` after its watch began.
    QuestionWatch(int epollFd, std::chrono::milliseconds time) : epollFd_(epollFd), time_(time) {}

    std::uint64_t watch(int fd, std::shared_ptr<ConnectQuestion> question) override;
    void unwatch(std::uint64_t handle) override;

    // The poller saw the peer of a watched connection end it.
    void ended(std::uint64_t handle);
    // Withdraws the questions whose time is up; the time until the next one's
    // (Clock::duration::max() when none is watched).
    Clock::duration expire(Clock::time_point now);

private:
    struct Watched {
        int fd;
        std::shared_ptr<ConnectQuestion> question;
        Clock::time_point deadline;
    };
    // Under mutex_.
    void withdrawLocked(std::map<std::uint64_t, Watched>::iterator it, ConnectQuestion::Reason reason);

    const int epollFd_;
    const std::chrono::milliseconds time_;
    std::mutex mutex_;
    std::map<std::uint64_t, Watched> watched_;
    std::uint64_t next_ = 1;
};
