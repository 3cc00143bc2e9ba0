#pragma once
// A socket that gathers what is sent until its user turns to the peer, and takes what arrived
// in large receives. The bytes and their order are those of the socket below; what changes is
// the number of system calls: the words and small packets that one side writes between two
// reads go out in one send, and what the peer sent together is taken in one receive.
//
// Nothing is held back while its user waits for the peer: a receive that finds nothing
// gathered, every wait, and a file body (sendFile) first send what is gathered; abort() sends
// what goes without waiting before it ends the connection. A send of a large block goes out
// at once, after what was gathered before it. A send that cannot go out whole keeps the rest
// gathered and answers -EAGAIN once the gathered bytes are too many; the wait for writing
// then waits for them.
//
// Used by one thread at a time, as any socket; abort() may come from another.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/Socket.h"

namespace platform::net {

class BufferedSocket final : public ISocket {
public:
    // Sends of up to this many bytes are gathered; receives of fewer are served from one
    // receive of up to kReadAhead.
    static constexpr std::size_t kGather = 64 * 1024;
    static constexpr std::size_t kReadAhead = 64 * 1024;

    explicit BufferedSocket(std::shared_ptr<ISocket> inner) : inner_(std::move(inner)) {}

    WaitResult wait(WaitFor what, int timeoutMs, int& error) override;
    ssize_t send(const void* data, std::size_t size) override;
    ssize_t receive(void* data, std::size_t size) override;
    ssize_t sendFile(int fileFd, std::uint64_t& offset, std::size_t count) override;
    void abort() override;
    bool aborted() const override { return inner_->aborted(); }
    int peerAddress(SocketAddress& peer) const override { return inner_->peerAddress(peer); }
    int abortHandle() const override { return inner_->abortHandle(); }

private:
    // Sends what is gathered: 0 when all went, -EAGAIN when some is left, or -errno.
    ssize_t flushLocked();
    ssize_t flush();

    std::shared_ptr<ISocket> inner_;
    std::mutex outMutex_;   // the gathered bytes: abort() may send them from another thread
    std::vector<std::uint8_t> out_;
    std::size_t outSent_ = 0;
    int outError_ = 0;   // a send that failed while flushing: the next send reports it
    std::unique_ptr<std::uint8_t[]> in_;   // what arrived: [inAt_, inEnd_) not taken yet
    std::size_t inAt_ = 0, inEnd_ = 0;
};

} // namespace platform::net
