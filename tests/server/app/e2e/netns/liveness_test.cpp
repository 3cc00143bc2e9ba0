// A peer that goes silent behind a link that went down, on both sides of the wire, between two
// network namespaces joined by a veth pair (the ARP requests never reach the host's network):
// the client's wait on a silent server ends with 0x80070043 after about 1 + 5 seconds, and the
// real server frees the connection of a client that went silent. Needs root; skipped with the
// reason elsewhere.
#include "server/app/e2e/netns/NamespaceEndToEnd.h"

#include <atomic>

#include "common/ResultCodes.h"
#include "support/NetTestSupport.h"
#include "wire/PackageTypes.h"

using namespace e2e;
using namespace synctest;

namespace {

constexpr HRESULT kPeerGone = hresultFromWin32(win32::ERROR_BAD_NET_NAME);   // 0x80070043
constexpr std::uint32_t kServerAddress = 0x0A520002u;                          // 10.82.0.2

class Liveness : public NamespaceEndToEnd {
protected:
    Liveness() : NamespaceEndToEnd("10.82.0") {}
};

// Reads one packet (header and payload) within `timeoutMs`; its type, or -1.
int readPacket(int fd, int timeoutMs = 10000) {
    std::vector<std::uint8_t> header = nettest::readBytes(fd, 13, timeoutMs);
    if (header.size() != 13) return -1;
    const std::uint32_t length = header[9] | header[10] << 8 | header[11] << 16 | static_cast<std::uint32_t>(header[12]) << 24;
    if (length > 0 && nettest::readBytes(fd, length, timeoutMs).size() != length) return -1;
    return header[8];
}

} // namespace

TEST_F(Liveness, TheClientsWaitOnASilentServerEndsOnceItsLinkIsDown) {
    if (!ready) GTEST_SKIP() << "no network namespaces: " << why;
    // A peer that accepts the handshake and then says nothing more.
    std::atomic<bool> listening{false}, done{false};
    std::thread peer = veth.spawn('b', [&] {
        nettest::Listener listener(kServerAddress, port);
        listening = true;   // the client's connect fails when it could not listen
        ASSERT_TRUE(listener.valid());
        platform::UniqueFd conn = listener.accept(10000);
        ASSERT_TRUE(conn.valid());
        ASSERT_EQ(readPacket(conn.get()), PKG_HANDSHAKE_REQUEST);
        ASSERT_TRUE(nettest::writeAll(conn.get(), nettest::packet(PKG_HANDSHAKE_REPLY, {1})));
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    while (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    HRESULT result = S_OK;
    double seconds = 0;
    veth.run('a', [&] {
        CConnectionManager client;
        ASSERT_EQ(client.connectToServer(u16(serverAddress()), port, 1), S_OK);
        std::int32_t accepted = 0;
        ASSERT_EQ(client.handshakeToServer(accepted), S_OK);
        ASSERT_EQ(accepted, 1);
        std::thread downer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            veth.setLink('b', false);
        });
        const auto begin = std::chrono::steady_clock::now();
        FolderItemList shares;
        result = client.getSubFolders(WIRE_DATA_FILES, u"", shares);
        seconds = nettest::secondsSince(begin);
        downer.join();
    });
    done = true;
    peer.join();
    EXPECT_EQ(result, kPeerGone);
    // Link down after 1.5 s, then the next empty slice and five ARP requests a second apart.
    EXPECT_GT(seconds, 1.5 + 4.0);
    EXPECT_LT(seconds, 1.5 + 1 + 5 + 2.5);
}

TEST_F(Liveness, TheServerFreesTheConnectionOfAClientThatWentSilent) {
    if (!ready) GTEST_SKIP() << "no network namespaces: " << why;
    startServerInNamespace();

    // A client that locks the share, then goes silent.
    std::unique_ptr<CConnectionManager> silent;
    veth.run('a', [&] {
        silent = std::make_unique<CConnectionManager>();
        ASSERT_EQ(silent->connectToServer(u16(serverAddress()), port, 1), S_OK);
        std::int32_t accepted = 0;
        ASSERT_EQ(silent->handshakeToServer(accepted), S_OK);
        ASSERT_EQ(accepted, 1);
        ASSERT_EQ(silent->lockShareFolder(u16(share), WIRE_DATA_FILES), S_OK);
    });
    ASSERT_TRUE(silent && silent->isConnected());
    ASSERT_EQ(veth.setLink('a', false), 0);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(server.waitForLog("Client Disconnected.", 20000)) << "the server kept waiting on the silent client";
    EXPECT_LT(nettest::secondsSince(begin), 1 + 5 + 3.0);

    // Freed with everything it held: another connection may lock the share now.
    ASSERT_EQ(veth.setLink('a', true), 0);
    veth.run('a', [&] {
        CConnectionManager other;
        ASSERT_EQ(other.connectToServer(u16(serverAddress()), port, 1), S_OK);
        std::int32_t accepted = 0;
        ASSERT_EQ(other.handshakeToServer(accepted), S_OK);
        EXPECT_EQ(other.lockShareFolder(u16(share), WIRE_DATA_FILES), S_OK);
    });
    silent.reset();
}
