/*
 * Wraps one datagram socket, which has to be opened before anything else works on it. Set-up calls
 * return a positive errno, while the two transfer calls return a negative one, so that it cannot
 * be taken for a byte count, and try again when a signal interrupts them. Addresses and ports are
 * swapped between host and network byte order on the way in and out.
 */
#include "platform/net/UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform::net {

namespace {

sockaddr_in ipv4(std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    return sa;
}

} // namespace

int UdpSocket::open() {
    fd_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP));
    return fd_.valid() ? 0 : errno;
}

int UdpSocket::enableBroadcast() {
    // Without this option the system refuses a send to a broadcast address with EACCES.
    int one = 1;
    return ::setsockopt(fd_.get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one) == 0 ? 0 : errno;
}

int UdpSocket::bind(std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa = ipv4(address, port);
    return ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : errno;
}

ssize_t UdpSocket::sendTo(const void* data, std::size_t size, std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa = ipv4(address, port);
    for (;;) {
        ssize_t n = ::sendto(fd_.get(), data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        if (n >= 0) return n;
        if (errno != EINTR) return -errno;
    }
}

ssize_t UdpSocket::receiveFrom(void* data, std::size_t size, SocketAddress& from) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    for (;;) {
        ssize_t n = ::recvfrom(fd_.get(), data, size, 0, reinterpret_cast<sockaddr*>(&sa), &len);
        // Zero is a valid length here: it means an empty datagram, not the end of the peer as on a
        // stream.
        if (n >= 0) {
            from = SocketAddress{sa.sin_family == AF_INET, ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
            return n;
        }
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? -EAGAIN : -errno;
    }
}

std::uint16_t UdpSocket::localPort() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

} // namespace platform::net
