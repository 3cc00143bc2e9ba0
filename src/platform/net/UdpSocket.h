#pragma once
// A UDP socket for the discovery datagrams.
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "platform/handle/UniqueFd.h"
#include "platform/net/Socket.h"

namespace platform::net {

class UdpSocket {
public:
    // An IPv4 datagram socket, non-blocking and close-on-exec. 0 or the errno.
    int open();
    int enableBroadcast();
    // Binds to a local address (host byte order; 0 for any) and port (0: the system's choice).
    int bind(std::uint32_t address, std::uint16_t port);
    // The bytes sent or -errno.
    ssize_t sendTo(const void* data, std::size_t size, std::uint32_t address, std::uint16_t port);
    // One datagram (cut to `size`): its length or -errno (-EAGAIN when none is waiting).
    ssize_t receiveFrom(void* data, std::size_t size, SocketAddress& from);
    // The port the socket is bound to, 0 when unknown.
    std::uint16_t localPort() const;
    int fd() const { return fd_.get(); }
    bool isOpen() const { return fd_.valid(); }
    void close() { fd_.reset(); }

private:
    UniqueFd fd_;
};

} // namespace platform::net
