// The connection manager around its requests: connecting by name, the port setting, puts and
// gets, two managers side by side, and the restore-size lock across processes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "common/ResultCodes.h"
#include "net/ClientPort.h"
#include "net/NetFixture.h"
#include "platform/net/HostResolver.h"
#include "platform/text/Utf.h"
#include "support/TestText.h"

namespace {

using nettest::le32;
using nettest::packet;

using testenv::u16;

// Knows a single name of 20 characters and compares it exactly, so a shortened name would count as
// unknown. `asked` keeps each name as it arrived.
class ScriptedResolver final : public platform::net::IHostResolver {
public:
    std::vector<std::string> asked;
    std::uint32_t resolveIPv4(const std::string& name, std::vector<std::uint32_t>& addresses) override {
        asked.push_back(name);
        if (name != "abcdefghijklmnopqrst") return win32::WSAHOST_NOT_FOUND;
        addresses = {0x7F000001u};
        return 0;
    }
    std::uint32_t nameOfIPv4(std::uint32_t, std::string&) override { return win32::WSANO_DATA; }
};

class Manager : public nettest::ManagerFixture {};

TEST_F(Manager, LongHostNamesAreLookedUpWholeAndUnknownOnesMayBeFoundByDiscovery) {
    ScriptedResolver resolver;
    std::vector<std::u16string> discovered;
    ConnectionSeams seams = nettest::quietSeams(probe);
    seams.resolver = &resolver;
    // Takes the place of the broadcast search: records each name it is asked for and finds only
    // one. `discovered` therefore shows exactly when the manager fell back to it.
    seams.findByDiscovery = [&](const std::u16string& name, std::uint16_t, std::u16string& ip) {
        discovered.push_back(name);
        if (name != u"srv-by-broadcast") return E_FAIL;
        ip = u"127.0.0.1";
        return S_OK;
    };
    CConnectionManager byName(seams);
    server.serve([](int) {});
    EXPECT_EQ(byName.connectToServer(u"abcdefghijklmnopqrst", server.port(), 0), S_OK);
    server.join();
    EXPECT_EQ(resolver.asked, (std::vector<std::string>{"abcdefghijklmnopqrst"}));
    // A name that the resolver knows must not start a discovery.
    EXPECT_TRUE(discovered.empty());

    server.serve([](int) {});
    EXPECT_EQ(byName.connectToServer(u"srv-by-broadcast", server.port(), 0), S_OK);
    server.join();
    EXPECT_TRUE(byName.isConnected());

    // Neither the name service nor discovery knows it: the name service's failure, nothing open.
    byName.disconnect();
    // Discovery fails here with E_FAIL, but the caller gets the resolver's code, which says more
    // about the name.
    EXPECT_EQ(byName.connectToServer(u"nobody", server.port(), 0), hresultFromWin32(win32::WSAHOST_NOT_FOUND));
    // srv-by-broadcast and nobody, one search each; the name that the resolver knew is not among
    // them.
    EXPECT_EQ(discovered.size(), 2u);
    EXPECT_FALSE(byName.isConnected());
}

TEST_F(Manager, ConnectFailuresComeAsWinsockCodes) {
    std::uint16_t port = 0;
    {
        nettest::Listener gone;   // bound, then closed: nobody listens there any more
        port = gone.port();
    }
    EXPECT_EQ(mgr.connectToServer(u"127.0.0.1", port, 1), hresultFromWin32(win32::WSAECONNREFUSED));
    // With 1 as the last argument the text has to be an address already, so this is a bad argument
    // and not an unknown host. The tests that connect by name pass 0.
    EXPECT_EQ(mgr.connectToServer(u"not an address", port, 1), E_INVALIDARG);
    EXPECT_FALSE(mgr.isConnected());
}

TEST_F(Manager, PortSettingTakesOnlyRealPorts) {
    EXPECT_EQ(getClientPort(), DEFAULT_SERVER_PORT);
    EXPECT_EQ(setClientPort(7000), S_OK);
    EXPECT_EQ(getClientPort(), 7000);
    // Values that would look harmless if cut to 16 bits: 70000 would become 4464 and -1 would
    // become 65535. The check has to come before any narrowing, and a refused value must leave the
    // earlier 7000 in place.
    for (std::int64_t bad : {70000LL, 0LL, -1LL, 65536LL}) {
        EXPECT_EQ(setClientPort(bad), E_INVALIDARG) << bad;
        EXPECT_EQ(getClientPort(), 7000) << bad;
    }
    EXPECT_EQ(setClientPort(65535), S_OK);
    EXPECT_EQ(getClientPort(), 65535);
}

TEST_F(Manager, PutAndGetThroughTheManager) {
    testenv::TempDir dir;
    testenv::writeBytes(dir / "up.txt", {'h', 'i'});
    testenv::writeBytes(dir / "down.txt", {'o', 'l', 'd'});
    std::vector<std::uint8_t> putRequest, body;
    // One script serves three requests on the same connection, so its reads and writes must follow
    // the order of the calls below: the put, the get that is refused, and the get that breaks off.
    server.serve([&](int fd) {
        putRequest = nettest::readPacket(fd).bytes;
        nettest::writeAll(fd, le32(0));
        nettest::readBytes(fd, 5);
        nettest::writeAll(fd, le32(0));
        body = nettest::readBytes(fd, 2);
        nettest::writeAll(fd, le32(5));
        // A get refused in its first word: the connection stays.
        nettest::readPacket(fd);
        // The server's word is itself an HRESULT and reaches the caller as it is, here
        // E_FILE_NOT_FOUND.
        nettest::writeAll(fd, le32(0x80070002u));
        // A get that goes wrong after its first word closes it.
        nettest::readPacket(fd);
        nettest::writeAll(fd, le32(0));
        // The stream ends after these bytes, before the file is complete. Only the sending side is
        // shut down, so the script can still see the client close its end.
        nettest::writeAll(fd, testenv::hexBytes("0A 00 00 00 00 61 62"));
        ::shutdown(fd, SHUT_WR);
        nettest::clientClosed(fd);
    });
    connect();
    EXPECT_EQ(mgr.putFile(u"pc", u16(dir / "up.txt"), u"/srv/up.txt"), S_OK);
    auto expected = packet(PKG_PUT_FILE_REQUEST, testenv::hexBytes(
        "2F 00 73 00 72 00 76 00 2F 00 75 00 70 00 2E 00 74 00 78 00 74 00 00 00"));
    EXPECT_EQ(putRequest, expected);
    EXPECT_EQ(body, (std::vector<std::uint8_t>{'h', 'i'}));
    EXPECT_EQ(mgr.getFile(u"pc", u16(dir / "down.txt"), u"/srv/missing"), E_FILE_NOT_FOUND);
    EXPECT_TRUE(mgr.isConnected());
    EXPECT_EQ(mgr.getFile(u"pc", u16(dir / "down.txt"), u"/srv/x"), E_NET_CLOSED);
    EXPECT_FALSE(mgr.isConnected());
    server.join();
    // Neither the refused get nor the broken one may touch the existing file, so a download must
    // not replace it before it is complete.
    EXPECT_EQ(testenv::readBytes(dir / "down.txt"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

TEST_F(Manager, AbortingOneManagerLeavesTheOthersRequestRunning) {
    nettest::ScriptedServer second;
    nettest::FakeProbe secondProbe;
    CConnectionManager other(nettest::quietSeams(secondProbe));
    server.serve([&](int fd) {
        nettest::readPacket(fd);
        // No reply is ever sent, so the request can end only through the disconnect() below.
        nettest::clientClosed(fd, 5000);
    });
    second.serve([&](int fd) {
        nettest::readPacket(fd);
        // Still without an answer when the first manager is aborted after 300 milliseconds, so
        // both requests are pending at that moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        nettest::writeAll(fd, packet(PKG_ITEM_LIST_REPLY, {}));
    });
    connect();
    ASSERT_EQ(other.connectToServer(u"127.0.0.1", second.port(), 1), S_OK);
    // Each result starts with the opposite of what is expected, so a thread that never stored one
    // fails the test.
    HRESULT first = S_OK, other_ = E_FAIL;
    double firstTook = 0;
    std::thread a([&] {
        SyncItemList items;
        auto start = std::chrono::steady_clock::now();
        first = mgr.getItemList(u"/a", items, 1);
        firstTook = nettest::secondsSince(start);
    });
    std::thread b([&] {
        SyncItemList items;
        other_ = other.getItemList(u"/b", items, 1);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    mgr.disconnect();
    a.join();
    b.join();
    server.join();
    second.join();
    EXPECT_EQ(first, E_NET_CLOSED);
    // Counted from the start of the request, so it includes the 300 milliseconds before
    // disconnect(). The abort must wake the waiting read and not leave it to a time-out.
    EXPECT_LT(firstTook, 1.0);
    EXPECT_EQ(other_, S_OK);
    EXPECT_TRUE(other.isConnected());
}

// While one thread holds the connection, another thread's request waits: even when the
// connection is gone, it is made again only by the holder, and each connection made counts.
TEST_F(Manager, AHolderKeepsTheRequestsOfOtherThreadsWaitingAndEachNewConnectionCounts) {
    // Answers a handshake and a folder lock, in that order. The first connection needs it for the
    // two calls made by the test; the second needs it because resuming repeats both without being
    // asked.
    const auto greet = [](int fd) {
        nettest::readPacket(fd);
        nettest::writeAll(fd, packet(PKG_HANDSHAKE_REPLY, {1}));
        nettest::readPacket(fd);
        nettest::writeAll(fd, packet(PKG_LOCK_SHARE_FOLDER_REPLY, {}));
    };
    _DUVA_SYNC_ITEM item;
    item.fullPath = u"/srv/share/x.txt";
    server.serve([&](int fd) {
        greet(fd);
        // The connection ends under the next request.
        nettest::readPacket(fd);
    });
    connect();
    EXPECT_EQ(mgr.connections(), 1u);
    std::int32_t accepted = 0;
    ASSERT_EQ(mgr.handshakeToServer(accepted), S_OK);
    ASSERT_EQ(mgr.lockShareFolder(u"/srv/share", WIRE_DATA_FILES), S_OK);
    // The script ends without a reply and the connection goes with it. This failed request leaves
    // the manager in the lost state that the rest of the test needs.
    EXPECT_TRUE(FAILED(mgr.deleteItem(item, WIRE_DATA_FILES)));
    server.join();
    std::vector<std::uint8_t> asked;
    server.serve([&](int fd) {
        greet(fd);
        nettest::RawPacket p = nettest::readPacket(fd);
        // Records only what follows the greeting, so the final check shows that the waiting delete
        // was sent once and nothing else before it.
        asked.push_back(p.type);
        nettest::writeAll(fd, packet(PKG_DELETE_ITEM_REPLY, {}));
        nettest::clientClosed(fd, 5000);
    });
    std::atomic<bool> answered{false};
    HRESULT other = E_FAIL;
    std::thread waiting;
    {
        // The hold lasts until the end of this block. The other thread starts inside it and so
        // finds the connection both held and lost.
        auto held = mgr.hold();
        waiting = std::thread([&] {
            other = mgr.deleteItem(item, WIRE_DATA_FILES);
            answered = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(answered.load());
        // Still 1: the waiting thread has not connected again on its own, although its request
        // needs a connection.
        EXPECT_EQ(mgr.connections(), 1u);
        EXPECT_EQ(mgr.resumeIfLost(), S_OK);
        EXPECT_EQ(mgr.connections(), 2u);
        // A working connection is not enough to let the other thread go on; the hold has to end
        // first.
        EXPECT_FALSE(answered.load());
    }
    waiting.join();
    EXPECT_EQ(other, S_OK);
    // The delete used the connection that the holder made. A count of 3 would mean that it had
    // made another.
    EXPECT_EQ(mgr.connections(), 2u);
    // The script is waiting for the client to close, so disconnecting first lets join() return
    // without that wait running out.
    mgr.disconnect();
    server.join();
    EXPECT_EQ(asked, (std::vector<std::uint8_t>{PKG_DELETE_ITEM_REQUEST}));
}

TEST_F(Manager, DisconnectEndsAConnectThatIsStillWaiting) {
    // A listener whose queue is full drops further handshakes, so a connect on loopback waits
    // for the system's own time-out; nothing leaves this PC.
    nettest::Listener full;
    ASSERT_EQ(::listen(full.fd(), 0), 0);
    std::vector<std::unique_ptr<platform::net::PosixSocket>> fillers(4);
    // The sockets stay in the vector until the test ends. If they were closed here, the queue
    // could empty and the manager's connect would go through.
    for (auto& f : fillers) {
        ASSERT_EQ(platform::net::PosixSocket::createTcp(f), 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(full.port());
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(f->fd(), reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    std::atomic<bool> returned{false};
    HRESULT hr = S_OK;
    std::thread connecting([&] {
        hr = mgr.connectToServer(u"127.0.0.1", full.port(), 1);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Without this check a connect that had already failed would make the disconnect below look
    // effective.
    EXPECT_FALSE(returned.load());
    auto start = std::chrono::steady_clock::now();
    mgr.disconnect();
    connecting.join();
    EXPECT_LT(nettest::secondsSince(start), 1.0);
    // The caller learns that the connect was cancelled, not that the server refused or timed out.
    EXPECT_EQ(hr, E_CANCELLED);
    EXPECT_FALSE(mgr.isConnected());
}

} // namespace
