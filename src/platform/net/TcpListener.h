#pragma once
// A listening IPv4 stream socket for the sharing server: non-blocking and close-on-exec, with
// the address reusable at once after a restart (connections of the last run may still linger
// in TIME_WAIT), yet a port that another program listens on is still refused (EADDRINUSE).
#include <cstdint>

#include "platform/handle/UniqueFd.h"
#include "platform/net/Socket.h"

namespace platform::net {

class TcpListener {
public:
    // Opens, binds to the address (host byte order; 0 for any) and port, and listens. 0 or the
    // errno of the failing step; nothing stays open on failure.
    int listen(std::uint32_t address, std::uint16_t port, int backlog);
    // One waiting connection as a non-blocking, close-on-exec descriptor, and its peer's address
    // (none for a peer that is no IPv4 peer): 0, EAGAIN when none is waiting, or the errno.
    int accept(UniqueFd& out, SocketAddress& peer);
    // The port the socket is bound to, 0 when unknown.
    std::uint16_t localPort() const;
    int fd() const { return fd_.get(); }
    bool isOpen() const { return fd_.valid(); }
    void close() { fd_.reset(); }

private:
    UniqueFd fd_;
};

} // namespace platform::net
