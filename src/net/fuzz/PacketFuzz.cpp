// libFuzzer target over the packet reader on a real socket pair: the input is what a peer
// sends. Every packet read must have taken exactly its 13 header bytes and its declared
// payload, nothing of what follows. Built only with DUVA_FUZZ=ON (clang).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "net/NetworkHelper.h"
#include "platform/net/FaultSocket.h"
#include "platform/net/PosixSocket.h"

namespace {

class AliveProbe final : public ILivenessProbe {
public:
    HRESULT verify(const platform::net::SocketAddress&, int) override { return S_OK; }
};

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    std::thread peer([&] {
        for (std::size_t off = 0; off < size;) {
            ssize_t n = ::send(fds[1], data + off, size - off, MSG_NOSIGNAL);
            if (n <= 0) break;
            off += static_cast<std::size_t>(n);
        }
        ::shutdown(fds[1], SHUT_WR);
    });
    std::unique_ptr<platform::net::PosixSocket> local;
    if (platform::net::PosixSocket::adopt(fds[0], local) != 0) std::abort();
    // Receives in odd pieces, as a network would deliver them.
    platform::net::FaultSocket counted(std::move(local), platform::net::FaultPlan{size % 7 + 1});
    AliveProbe probe;
    WireEndpoint ep{counted, probe};
    std::size_t expected = 0;
    for (;;) {
        _PACKAGE package;
        HRESULT server = 0;
        if (FAILED(NetworkHelper::recvPackage(package, ep, server, NetworkHelper::kNoLimit, 1u << 20))) break;
        if (expected + 13 > size) std::abort();
        expected += 13 + le32(data + expected + 9);
        if (counted.bytesReceived() != expected) std::abort();
    }
    if (counted.bytesReceived() > size) std::abort();
    peer.join();
    ::close(fds[1]);
    return 0;
}
