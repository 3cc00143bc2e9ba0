/*
 * Passes bytes between two ends in one process through a pair of queues in a shared PipeState.
 * send() appends to the peer's inbox up to the capacity, receive() takes from the end's own, and
 * wait() sleeps until one of them can make progress or the end is aborted. Both ends share one
 * mutex and one condition variable, so a change that could let a waiter go on must be made under
 * the lock and followed by notify_all().
 */
#include "platform/net/MemoryPipe.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace platform::net {

namespace {

struct PipeState {
    explicit PipeState(std::size_t cap) : capacity(cap) {}
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<unsigned char> inbox[2];   // bytes end i has yet to read
    bool gone[2] = {false, false};        // end i was dropped or aborted
    bool aborted[2] = {false, false};
    std::size_t capacity;
};

class PipeEnd final : public ISocket {
public:
    PipeEnd(std::shared_ptr<PipeState> state, int side) : s_(std::move(state)), me_(side), peer_(1 - side) {}
    // Leaves the peer's inbox alone: the peer reads what is left and only then sees the end of the
    // stream.
    ~PipeEnd() override {
        std::lock_guard<std::mutex> lock(s_->mutex);
        s_->gone[me_] = true;
        s_->changed.notify_all();
    }

    WaitResult wait(WaitFor what, int timeoutMs, int& error) override {
        error = 0;
        std::unique_lock<std::mutex> lock(s_->mutex);
        // Tested under the lock before the first sleep and after each wake-up, so a change made
        // just before the wait is not missed and a time-out of 0 is a plain check.
        auto settled = [&] { return s_->aborted[me_] || ready(what); };
        if (timeoutMs < 0)
            s_->changed.wait(lock, settled);
        else if (!s_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), settled))
            return WaitResult::Idle;
        return s_->aborted[me_] ? WaitResult::Aborted : WaitResult::Ready;
    }

    ssize_t send(const void* data, std::size_t size) override {
        std::lock_guard<std::mutex> lock(s_->mutex);
        if (s_->aborted[me_] || s_->gone[peer_]) return -EPIPE;
        auto& q = s_->inbox[peer_];
        // With capacity 10 and 7 bytes queued, a send of 5 takes 3 and returns 3; the rest is the
        // caller's to send again.
        std::size_t room = s_->capacity > q.size() ? s_->capacity - q.size() : 0;
        if (size > 0 && room == 0) return -EAGAIN;
        std::size_t n = std::min(size, room);
        const auto* p = static_cast<const unsigned char*>(data);
        q.insert(q.end(), p, p + n);
        s_->changed.notify_all();
        return static_cast<ssize_t>(n);
    }

    ssize_t receive(void* data, std::size_t size) override {
        std::lock_guard<std::mutex> lock(s_->mutex);
        auto& q = s_->inbox[me_];
        if (s_->aborted[me_]) return 0;
        if (q.empty()) return s_->gone[peer_] ? 0 : -EAGAIN;
        std::size_t n = std::min(size, q.size());
        std::copy_n(q.begin(), n, static_cast<unsigned char*>(data));
        q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(n));
        s_->changed.notify_all();
        return static_cast<ssize_t>(n);
    }

    ssize_t sendFile(int fileFd, std::uint64_t& offset, std::size_t count) override {
        std::vector<unsigned char> buffer(std::min<std::size_t>(count, 64 * 1024));
        ssize_t got = ::pread(fileFd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got <= 0) return got < 0 ? -errno : 0;
        ssize_t sent = send(buffer.data(), static_cast<std::size_t>(got));
        // Only what the pipe took moves the offset; bytes read from the file but not taken are
        // read again by the next call.
        if (sent > 0) offset += static_cast<std::uint64_t>(sent);
        return sent;
    }

    void abort() override {
        std::lock_guard<std::mutex> lock(s_->mutex);
        // `aborted` ends this end's own calls, even with bytes left in its inbox; `gone` lets the
        // peer drain its inbox and then see the end.
        s_->aborted[me_] = true;
        s_->gone[me_] = true;
        s_->changed.notify_all();
    }

    bool aborted() const override {
        std::lock_guard<std::mutex> lock(s_->mutex);
        return s_->aborted[me_];
    }

    int peerAddress(SocketAddress& peer) const override {
        peer = SocketAddress{};
        return 0;
    }

    int abortHandle() const override { return -1; }

private:
    // Called with the lock held.
    bool ready(WaitFor what) const {
        // A gone peer will never change the queues again, so waiting on would not end; the next
        // call reports the close.
        if (s_->gone[peer_]) return true;
        if (what == WaitFor::Read) return !s_->inbox[me_].empty();
        return s_->inbox[peer_].size() < s_->capacity;
    }

    std::shared_ptr<PipeState> s_;
    int me_;
    int peer_;
};

} // namespace

std::pair<std::unique_ptr<ISocket>, std::unique_ptr<ISocket>> makeMemoryPipe(std::size_t capacity) {
    // With a capacity of 0 no byte could ever pass, and each send of data would answer -EAGAIN.
    auto state = std::make_shared<PipeState>(capacity == 0 ? 1 : capacity);
    return {std::make_unique<PipeEnd>(state, 0), std::make_unique<PipeEnd>(state, 1)};
}

} // namespace platform::net
