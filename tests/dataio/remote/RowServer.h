#pragma once
// A scripted server for rows of copies ahead: puts, gets and stamps on one connection, each
// request recorded in order.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dataio/remote/P2PDorvik.h"
#include "net/NetFixture.h"
#include "platform/text/Utf.h"

namespace rowserver {

using nettest::le32;
using nettest::readBytes;
using nettest::writeAll;

// What the server was asked, in order: "put", "get" or "stamp", the path, and on which
// connection (0 the first).
struct Event {
    std::string what, path;
    int connection = 0;
    // A put's: the type of the request the client sent with its body, before its "done" (0:
    // none, the client waited).
    int behind = 0;
};

// Serves handshakes, puts, gets and stamps on the first connection; any further connection is
// counted and closed at once. With `dropAtPut` n, the first connection ends once the body of
// its n-th put is in, before that put's "done", and the next one (a resume) is served instead.
class RowServer {
public:
    explicit RowServer(int dropAtPut = 0) : dropAtPut_(dropAtPut), thread_([this] { run(); }) {}
    ~RowServer() { join(); }
    std::uint16_t port() const { return listener_.port(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

    std::vector<Event> events;
    std::map<std::string, std::string> bodies;              // put path -> body
    std::map<std::string, std::uint64_t> stampedTicks;      // stamp path -> time
    int extraConnections = 0;
    std::string downloadBody = "from the server";           // what a get receives
    std::map<std::string, std::string> downloadBodies;      // unless its path has its own

private:
    static std::string pathOf(const std::vector<std::uint8_t>& payload) {
        std::u16string path;
        for (std::size_t i = 0; i + 1 < payload.size(); i += 2) {
            const char16_t c = static_cast<char16_t>(payload[i] | payload[i + 1] << 8);
            if (c == 0) break;
            path.push_back(c);
        }
        return platform::toUtf8(path);
    }
    // The type byte of the request the client already sent, when it comes within a moment.
    static int typeBehind(int fd) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        std::uint8_t head[13];
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) == 1 && ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT) == sizeof head)
                return head[8];
        }
        return 0;
    }
    // One request on the connection; false when the client is gone or asked something else.
    bool serveOne(int fd) {
        nettest::RawPacket p = nettest::readPacket(fd);
        if (!p.ok) return false;
        if (p.type == PKG_PUT_FILE_REQUEST) {
            const std::string path = pathOf(p.payload);
            writeAll(fd, le32(0));
            const std::vector<std::uint8_t> size = readBytes(fd, 5);
            if (size.size() != 5) return false;
            std::uint64_t n = 0;
            for (int i = 4; i >= 0; --i) n = n << 8 | size[i];
            writeAll(fd, le32(0));
            const std::vector<std::uint8_t> body = readBytes(fd, n);
            if (body.size() != n) return false;
            if (++puts_ == dropAtPut_) return false;
            events.push_back({"put", path, connection_, typeBehind(fd)});
            bodies[path] = std::string(body.begin(), body.end());
            return writeAll(fd, le32(5));
        }
        if (p.type == PKG_GET_FILE_REQUEST) {
            const std::string path = pathOf(p.payload);
            events.push_back({"get", path, connection_});
            const auto own = downloadBodies.find(path);
            const std::string& body = own == downloadBodies.end() ? downloadBody : own->second;
            std::vector<std::uint8_t> out = le32(0);
            for (int i = 0; i < 5; ++i) out.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i)));
            out.insert(out.end(), body.begin(), body.end());
            writeAll(fd, out);
            return readBytes(fd, 4) == le32(5);
        }
        if (p.type == PKG_HANDSHAKE_REQUEST) return writeAll(fd, nettest::packet(PKG_HANDSHAKE_REPLY, {1}));
        if (p.type == PKG_SET_FILE_WRITE_TIME_REQUEST) {
            CPayloadReader in(p.payload);
            _DUVA_SYNC_ITEM item;
            if (FAILED(CDataPacker::unpackItem(in, item))) return false;
            const std::string path = platform::toUtf8(item.fullPath.str());
            events.push_back({"stamp", path, connection_});
            stampedTicks[path] = item.time.ticks();
            return writeAll(fd, nettest::packet(PKG_SET_FILE_WRITE_TIME_REPLY, {}));
        }
        ADD_FAILURE() << "unexpected request " << int(p.type);
        return false;
    }
    void run() {
        nettest::UniqueFd client = listener_.accept(20000);
        if (!client.valid()) return;
        // Its small answers go at once, as the server's do.
        int one = 1;
        ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        for (;;) {
            pollfd both[2] = {{listener_.fd(), POLLIN, 0}, {client.get(), POLLIN, 0}};
            if (::poll(both, 2, 20000) <= 0) return;
            if (both[0].revents & POLLIN) {
                if (listener_.accept(0).valid()) ++extraConnections;
                continue;
            }
            if (serveOne(client.get())) continue;
            if (connection_ > 0 || puts_ < dropAtPut_ || dropAtPut_ == 0) return;
            client = nettest::UniqueFd();   // the client sees its connection end
            client = listener_.accept(20000);
            if (!client.valid()) return;
            ++connection_;
            ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
    }

    const int dropAtPut_;
    int puts_ = 0;
    int connection_ = 0;
    nettest::Listener listener_;
    std::thread thread_;
};

// A remote file access on a connection to a row server, with a folder of its own on this PC.
class RowFixture : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    nettest::FakeProbe probe;
    RowServer server;
    CConnectionManager mgr{nettest::quietSeams(probe)};
    testenv::TempDir dir;
    CP2PDorvik p2p{&mgr};
};

} // namespace rowserver
