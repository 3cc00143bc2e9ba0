#pragma once
// A sharing server played by a test: it listens on loopback, takes one connection and runs the
// test's script on it, reading requests as raw bytes and answering with the bytes the script
// chooses.
#include <functional>
#include <thread>

#include "support/NetTestSupport.h"

namespace nettest {

struct RawPacket {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> bytes;     // the whole packet, header included
    std::vector<std::uint8_t> payload;
    bool ok = false;
};

// One packet as the client wrote it; `ok` false when the client ended first.
inline RawPacket readPacket(int fd, int timeoutMs = 10000) {
    RawPacket p;
    p.bytes = readBytes(fd, 13, timeoutMs);
    if (p.bytes.size() != 13) return p;
    std::uint32_t len = p.bytes[9] | p.bytes[10] << 8 | p.bytes[11] << 16 | static_cast<std::uint32_t>(p.bytes[12]) << 24;
    p.type = p.bytes[8];
    p.payload = readBytes(fd, len, timeoutMs);
    if (p.payload.size() != len) return p;
    p.bytes.insert(p.bytes.end(), p.payload.begin(), p.payload.end());
    p.ok = true;
    return p;
}

// True when the client closed its end (or sends nothing more) within `timeoutMs`.
inline bool clientClosed(int fd, int timeoutMs = 3000) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

class ScriptedServer {
public:
    ScriptedServer() = default;
    ~ScriptedServer() { join(); }
    std::uint16_t port() const { return listener_.port(); }
    // Accepts the next connection and runs the script on it, on a thread of its own.
    void serve(std::function<void(int fd)> script) {
        join();
        thread_ = std::thread([this, script = std::move(script)] {
            UniqueFd fd = listener_.accept();
            if (fd.valid()) script(fd.get());
        });
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    Listener listener_;
    std::thread thread_;
};

} // namespace nettest
