#include "platform/net/BufferedSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::net {

ssize_t BufferedSocket::flushLocked() {
    if (outError_ != 0) return -outError_;
    while (outSent_ < out_.size()) {
        const ssize_t n = inner_->send(out_.data() + outSent_, out_.size() - outSent_);
        if (n == -EAGAIN) return -EAGAIN;
        if (n <= 0) {
            outError_ = n < 0 ? static_cast<int>(-n) : EPIPE;
            return -outError_;
        }
        outSent_ += static_cast<std::size_t>(n);
    }
    out_.clear();
    outSent_ = 0;
    return 0;
}

ssize_t BufferedSocket::flush() {
    std::lock_guard<std::mutex> hold(outMutex_);
    return flushLocked();
}

WaitResult BufferedSocket::wait(WaitFor what, int timeoutMs, int& error) {
    error = 0;
    if (what == WaitFor::Read && inAt_ < inEnd_) return WaitResult::Ready;
    // What is gathered goes before anyone waits for the peer.
    for (;;) {
        const ssize_t n = flush();
        if (n == 0) break;
        if (n != -EAGAIN) {
            // The failure is the next send's to report; a reader still finds what arrived.
            if (what == WaitFor::Write) return WaitResult::Ready;
            break;
        }
        const WaitResult r = inner_->wait(WaitFor::Write, timeoutMs, error);
        if (r != WaitResult::Ready) return r;
    }
    return inner_->wait(what, timeoutMs, error);
}

ssize_t BufferedSocket::send(const void* data, std::size_t size) {
    std::lock_guard<std::mutex> hold(outMutex_);
    if (outError_ != 0) return -outError_;
    if (out_.size() - outSent_ + size > kGather) {
        const ssize_t n = flushLocked();
        if (n < 0 && n != -EAGAIN) return n;
        // Still too much gathered: the writer waits for it.
        if (n == -EAGAIN && out_.size() - outSent_ >= kGather) return -EAGAIN;
    }
    if (size >= kGather && out_.empty()) return inner_->send(data, size);
    const std::size_t take = std::min(size, kGather);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), bytes, bytes + take);
    return static_cast<ssize_t>(take);
}

ssize_t BufferedSocket::receive(void* data, std::size_t size) {
    if (inAt_ >= inEnd_) {
        inAt_ = inEnd_ = 0;
        // The peer may be waiting for what is gathered before it sends anything.
        if (const ssize_t n = flush(); n == -EAGAIN) return -EAGAIN;
        if (size >= kReadAhead) return inner_->receive(data, size);
        if (!in_) in_ = std::make_unique<std::uint8_t[]>(kReadAhead);
        const ssize_t n = inner_->receive(in_.get(), kReadAhead);
        if (n <= 0) return n;
        inEnd_ = static_cast<std::size_t>(n);
    }
    const std::size_t take = std::min(size, inEnd_ - inAt_);
    std::memcpy(data, in_.get() + inAt_, take);
    inAt_ += take;
    return static_cast<ssize_t>(take);
}

ssize_t BufferedSocket::sendFile(int fileFd, std::uint64_t& offset, std::size_t count) {
    if (const ssize_t n = flush(); n < 0) return n;
    return inner_->sendFile(fileFd, offset, count);
}

void BufferedSocket::abort() {
    {
        // What goes without waiting goes; the rest is lost with the connection.
        std::unique_lock<std::mutex> hold(outMutex_, std::try_to_lock);
        if (hold.owns_lock() && !inner_->aborted()) flushLocked();
    }
    inner_->abort();
}

} // namespace platform::net
