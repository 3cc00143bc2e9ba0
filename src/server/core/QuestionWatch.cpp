/*
 * Keeps the epoll set and a map of handles to questions and deadlines in step, both changed under
 * one mutex. watch() adds an entry; whichever of unwatch(), ended() and expire() reaches it first
 * removes it, and a later call finds nothing for that handle. Only ended() and expire() withdraw
 * the question.
 */
#include "server/core/QuestionWatch.h"

#include <sys/epoll.h>

IConnectionWatch::~IConnectionWatch() = default;

std::uint64_t QuestionWatch::watch(int fd, std::shared_ptr<ConnectQuestion> question) {
    std::lock_guard<std::mutex> hold(mutex_);
    // The tag bit keeps a handle nonzero, so 0 can mean that epoll refused the descriptor.
    const std::uint64_t handle = kTag | next_++;
    // The peer's end only: bytes it sends meanwhile are its worker's to read later.
    epoll_event ev{};
    ev.events = EPOLLRDHUP;
    ev.data.u64 = handle;
    // An event that fires at once makes ended() wait for the mutex, so it finds the entry stored
    // below.
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) return 0;
    watched_[handle] = Watched{fd, std::move(question), Clock::now() + time_};
    return handle;
}

void QuestionWatch::unwatch(std::uint64_t handle) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = watched_.find(handle);
    if (it == watched_.end()) return;
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, it->second.fd, nullptr);
    watched_.erase(it);
}

void QuestionWatch::withdrawLocked(std::map<std::uint64_t, Watched>::iterator it, ConnectQuestion::Reason reason) {
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, it->second.fd, nullptr);
    // The prompt's closing only posts to its own thread, so it may run under the lock.
    it->second.question->withdraw(reason);
    watched_.erase(it);
}

void QuestionWatch::ended(std::uint64_t handle) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = watched_.find(handle);
    if (it != watched_.end()) withdrawLocked(it, ConnectQuestion::Reason::Ended);
}

QuestionWatch::Clock::duration QuestionWatch::expire(Clock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex_);
    Clock::duration next = Clock::duration::max();
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (it->second.deadline <= now) {
            // Steps on first, because withdrawLocked erases the entry and would leave the loop's
            // iterator invalid.
            auto gone = it++;
            withdrawLocked(gone, ConnectQuestion::Reason::Unanswered);
        } else {
            next = std::min(next, it->second.deadline - now);
            ++it;
        }
    }
    return next;
}
