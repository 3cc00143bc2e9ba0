#pragma once
// Helpers for the network tests (header-only, so only the tests that use them link the
// network libraries): connected socket ends whose far side a test script drives byte by byte,
// a loopback listener, and a liveness probe that answers as told.
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/handle/UniqueFd.h"
#include "platform/net/PosixSocket.h"
#include "net/LivenessProbe.h"

namespace nettest {

using platform::UniqueFd;

// Counts its calls and answers with `result` (0: the peer is alive).
class FakeProbe final : public ILivenessProbe {
public:
    explicit FakeProbe(HRESULT result = 0) : result_(result) {}
    HRESULT verify(const platform::net::SocketAddress&, int) override {
        ++calls;
        return result_.load();
    }
    void answer(HRESULT result) { result_ = result; }
    std::atomic<int> calls{0};

private:
    std::atomic<HRESULT> result_;
};

// One end as a product socket, the other as a plain descriptor for the test's script.
struct Ends {
    std::unique_ptr<platform::net::PosixSocket> local;
    UniqueFd peer;
};

inline Ends socketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return {};
    Ends e;
    if (platform::net::PosixSocket::adopt(fds[0], e.local) != 0) {
        ::close(fds[1]);
        return {};
    }
    e.peer.reset(fds[1]);
    return e;
}

// A listening socket on an IPv4 address (127.0.0.1 unless given) and a port (one the system
// chose unless given).
class Listener {
public:
    explicit Listener(std::uint32_t address = INADDR_LOOPBACK, std::uint16_t port = 0) {
        fd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        int one = 1;
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(address);
        if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd_.get(), 8) != 0) {
            fd_.reset();
            return;
        }
        socklen_t len = sizeof sa;
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
    }
    bool valid() const { return fd_.valid(); }
    std::uint16_t port() const { return port_; }
    int fd() const { return fd_.get(); }
    // The next connection, or an invalid descriptor after `timeoutMs`.
    UniqueFd accept(int timeoutMs = 10000) const {
        pollfd p{fd_.get(), POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return UniqueFd();
        return UniqueFd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    UniqueFd fd_;
    std::uint16_t port_ = 0;
};

// A loopback TCP connection (for what a socket pair cannot carry, such as urgent data).
inline Ends tcpPair() {
    Listener l;
    Ends e;
    if (!l.valid() || platform::net::PosixSocket::createTcp(e.local) != 0) return {};
    if (e.local->connect({true, INADDR_LOOPBACK, l.port()}) != 0) return {};
    e.peer = l.accept();
    return e;
}

inline bool writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

inline bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) { return writeAll(fd, bytes.data(), bytes.size()); }

// Reads exactly `size` bytes within `timeoutMs`; false on the peer's end or the time-out.
inline bool readExact(int fd, void* data, std::size_t size, int timeoutMs = 10000) {
    char* p = static_cast<char*>(data);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (size > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd pf{fd, POLLIN, 0};
        if (::poll(&pf, 1, static_cast<int>(left.count())) <= 0) return false;
        ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

inline std::vector<std::uint8_t> readBytes(int fd, std::size_t size, int timeoutMs = 10000) {
    std::vector<std::uint8_t> bytes(size);
    if (!readExact(fd, bytes.data(), size, timeoutMs)) bytes.clear();
    return bytes;
}

// Everything the peer sends until it closes (or `timeoutMs` passes).
inline std::vector<std::uint8_t> readToEnd(int fd, int timeoutMs = 10000) {
    std::vector<std::uint8_t> all;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd pf{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&pf, 1, static_cast<int>(left.count())) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        all.insert(all.end(), buf, buf + n);
    }
    return all;
}

// A packet as the wire carries it.
inline std::vector<std::uint8_t> packet(std::uint8_t type, const std::vector<std::uint8_t>& payload,
                                        std::uint32_t magic = 6796) {
    std::vector<std::uint8_t> p;
    auto u32 = [&p](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) p.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u32(magic);
    u32(0);
    p.push_back(type);
    u32(static_cast<std::uint32_t>(payload.size()));
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

inline std::vector<std::uint8_t> le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace nettest
