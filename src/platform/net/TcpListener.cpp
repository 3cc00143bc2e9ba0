/*
 * Opens a listening socket and hands out its waiting connections one at a time. The member
 * descriptor is replaced only after every set-up step has worked; accepting and the port query
 * then use it, and a signal during an accept just starts it again.
 */
#include "platform/net/TcpListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform::net {

int TcpListener::listen(std::uint32_t address, std::uint16_t port, int backlog) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!fd.valid()) return errno;
    int one = 1;
    // Must come before bind, since that is where the system checks whether the address is taken.
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return errno;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return errno;
    if (::listen(fd.get(), backlog) != 0) return errno;
    // A listener opened earlier stays in place until here, so listening again on the same port
    // needs close() first, or bind fails with EADDRINUSE.
    fd_ = std::move(fd);
    return 0;
}

int TcpListener::accept(UniqueFd& out, SocketAddress& peer) {
    for (;;) {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        // The flags are asked for again because Linux does not pass them on from the listening
        // socket.
        const int fd = ::accept4(fd_.get(), reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            out.reset(fd);
            peer = SocketAddress{};
            if (sa.sin_family == AF_INET) {
                peer.ipv4 = true;
                peer.address = ntohl(sa.sin_addr.s_addr);
                peer.port = ntohs(sa.sin_port);
            }
            return 0;
        }
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? EAGAIN : errno;
    }
}

std::uint16_t TcpListener::localPort() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

} // namespace platform::net
