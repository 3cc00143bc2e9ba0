#pragma once
// A socket wrapper for tests that makes the code above it meet short transfers and failures at
// chosen byte counts, on a real or an in-memory connection.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "platform/net/Socket.h"

namespace platform::net {

struct FaultPlan {
    // Each send and receive moves at most this many bytes.
    std::size_t maxChunk = std::numeric_limits<std::size_t>::max();
    // Once this many bytes were sent, every further send fails with `sendError`.
    std::uint64_t failSendAfter = std::numeric_limits<std::uint64_t>::max();
    int sendError = ECONNRESET;
    // Once this many bytes were received, every further receive fails with `receiveError`, or
    // reports the peer's end when `receiveError` is 0.
    std::uint64_t failReceiveAfter = std::numeric_limits<std::uint64_t>::max();
    int receiveError = ECONNRESET;
    // Every wait reports that the wait itself failed with this errno (0: no such fault).
    int waitError = 0;
};

class FaultSocket final : public ISocket {
public:
    FaultSocket(std::unique_ptr<ISocket> inner, FaultPlan plan) : inner_(std::move(inner)), plan_(plan) {}

    WaitResult wait(WaitFor what, int timeoutMs, int& error) override;
    ssize_t send(const void* data, std::size_t size) override;
    ssize_t receive(void* data, std::size_t size) override;
    ssize_t sendFile(int fileFd, std::uint64_t& offset, std::size_t count) override;
    void abort() override { inner_->abort(); }
    bool aborted() const override { return inner_->aborted(); }
    int peerAddress(SocketAddress& peer) const override { return inner_->peerAddress(peer); }
    int abortHandle() const override { return inner_->abortHandle(); }

    std::uint64_t bytesSent() const { return sent_; }
    // Of those, the bytes the kernel sent from a file.
    std::uint64_t bytesSentFromFile() const { return sentFromFile_; }
    std::uint64_t bytesReceived() const { return received_; }

private:
    std::size_t limit(std::size_t size, std::uint64_t done, std::uint64_t failAt) const;

    std::unique_ptr<ISocket> inner_;
    FaultPlan plan_;
    std::uint64_t sent_ = 0;
    std::uint64_t sentFromFile_ = 0;
    std::uint64_t received_ = 0;
};

} // namespace platform::net
