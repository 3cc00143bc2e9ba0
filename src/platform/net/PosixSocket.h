#pragma once
// A real stream socket: non-blocking, close-on-exec, with a wake event so that abort() reaches
// a wait in another thread (shutdown ends the connection, the event ends the poll even where
// shutdown alone would not, as during a connect).
#include <atomic>
#include <memory>

#include "platform/net/Socket.h"
#include "platform/net/WakeEvent.h"

namespace platform::net {

class PosixSocket final : public ISocket {
public:
    // A new IPv4 stream socket. 0 or the errno.
    static int createTcp(std::unique_ptr<PosixSocket>& out);
    // Takes over a connected descriptor (one end of a socket pair, an accepted connection); it
    // is made non-blocking. 0 or the errno; the descriptor is closed on failure too.
    static int adopt(int fd, std::unique_ptr<PosixSocket>& out);
    ~PosixSocket() override;
    PosixSocket(const PosixSocket&) = delete;
    PosixSocket& operator=(const PosixSocket&) = delete;

    // Connects to an IPv4 address and waits until the system connects or gives up with its own
    // time-out, or abort() is called (ECANCELED). 0 or the errno.
    int connect(const SocketAddress& to);
    int fd() const { return fd_; }

    WaitResult wait(WaitFor what, int timeoutMs, int& error) override;
    ssize_t send(const void* data, std::size_t size) override;
    ssize_t receive(void* data, std::size_t size) override;
    ssize_t sendFile(int fileFd, std::uint64_t& offset, std::size_t count) override;
    void abort() override;
    bool aborted() const override { return aborted_.load(); }
    int peerAddress(SocketAddress& peer) const override;
    int abortHandle() const override { return wake_.fd(); }

private:
    explicit PosixSocket(int fd) : fd_(fd) {}

    int fd_;
    WakeEvent wake_;
    std::atomic<bool> aborted_{false};
};

} // namespace platform::net
