// The packet writer and reader against a peer that a test script drives byte by byte.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "common/ResultCodes.h"
#include "net/NetworkHelper.h"
#include "support/NetTestSupport.h"
#include "support/TestEnv.h"
#include "wire/PackageTypes.h"

// The largest single allocation while `g_watch` is set: a declared length must not turn into a
// block of that size before its bytes arrive.
namespace {
std::atomic<bool> g_watch{false};
// Holds the largest size that `operator new` has seen; the test that uses it sets it to zero
// before it turns `g_watch` on.
std::atomic<std::size_t> g_largest{0};
} // namespace

// Replaces the allocator for the whole test program, so the blocks that vectors request inside
// `recvPackage` are measured too, with no hook in the reader.
void* operator new(std::size_t size) {
    if (g_watch.load(std::memory_order_relaxed) && size > g_largest.load(std::memory_order_relaxed))
        g_largest.store(size, std::memory_order_relaxed);
    // `malloc(0)` may return null, which would look like exhausted memory here, so a request for
    // zero bytes asks for one.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced `operator new` comes from `malloc`, so both forms of delete must hand
// it to `free`.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using nettest::le32;
using nettest::packet;

struct Chunked {
    std::vector<std::vector<std::uint8_t>> chunks;
    // When false, the peer's sending side stays open, so the reader has to finish from the
    // declared length alone and cannot lean on the end of the stream.
    bool closeAfter = true;
};

// Sends each chunk on its own, a little apart, so that the reader meets them separately.
std::thread playScript(int fd, Chunked script) {
    // The script is copied into the thread because the parameter is gone once this function
    // returns. The descriptor is only borrowed: the caller must join the thread before closing it.
    return std::thread([fd, script] {
        for (const auto& c : script.chunks) {
            nettest::writeAll(fd, c);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        // Ends only the sending direction, so the reader sees end of stream after the last chunk
        // while the descriptor stays with its owner.
        if (script.closeAfter) ::shutdown(fd, SHUT_WR);
    });
}

std::vector<std::uint8_t> cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PacketWriter, RequestsAreHeaderAndPayload) {
    auto ends = nettest::socketPair();
    nettest::FakeProbe probe;
    WireEndpoint ep{*ends.local, probe};
    ASSERT_EQ(NetworkHelper::sendPackage(ep, PKG_GET_RESTORE_ROOT_REQUEST, nullptr, 0), S_OK);
    // The header is 13 bytes, little-endian: 8C 1A 00 00 is 6796, the type stands at offset 8 and
    // the payload length at offset 9. With no payload the length is zero.
    EXPECT_EQ(nettest::readBytes(ends.peer.get(), 13), testenv::hexBytes("8C 1A 00 00 00 00 00 00 69 00 00 00 00"));
    const std::uint8_t emptyString[4] = {0, 0, 0, 0};
    ASSERT_EQ(NetworkHelper::sendPackage(ep, PKG_SHARE_FOLDERS_REQUEST, emptyString, 4), S_OK);
    // 13 header bytes and 4 of payload make 17; the length field reads 04 00 00 00.
    EXPECT_EQ(nettest::readBytes(ends.peer.get(), 17),
              testenv::hexBytes("8C 1A 00 00 00 00 00 00 12 04 00 00 00 00 00 00 00"));
}

TEST(PacketReader, Table) {
    std::vector<std::uint8_t> big(5000);
    // Neighbouring bytes differ and the pattern repeats only after 256, so a chunk lost or put in
    // the wrong place shows up in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
    // 5,013 bytes in all. The cut at 9 falls between the type and the length, and the cut at 2,000
    // falls after 1,987 bytes of payload, so both header and payload must be put together from
    // several reads.
    const auto bigPacket = packet(PKG_ITEM_LIST_REPLY, big);

    struct Row {
        const char* name;
        Chunked script;
        HRESULT expected;
        std::uint8_t type;
        std::size_t payload;
        // The code a server sent in an error report. Such a packet is still received with `S_OK`:
        // its four bytes 04 00 40 87 become 0x87400004 here and the payload is left empty. Two
        // bytes are too few for a code, and that row fails.
        HRESULT serverResult;
    } rows[] = {
        {"5,000 bytes in three chunks",
         {{std::vector<std::uint8_t>(bigPacket.begin(), bigPacket.begin() + 9),
           std::vector<std::uint8_t>(bigPacket.begin() + 9, bigPacket.begin() + 2000),
           std::vector<std::uint8_t>(bigPacket.begin() + 2000, bigPacket.end())}},
         S_OK, PKG_ITEM_LIST_REPLY, 5000, 0},
        {"header cut at 7 bytes", {{std::vector<std::uint8_t>(bigPacket.begin(), bigPacket.begin() + 7)}},
         E_NET_CLOSED, 0, 0, 0},
        {"payload cut", {{std::vector<std::uint8_t>(bigPacket.begin(), bigPacket.begin() + 100)}}, E_NET_CLOSED, 0, 0, 0},
        {"wrong magic", {{packet(PKG_ITEM_LIST_REPLY, {1, 2}, 6797)}}, E_FAIL, 0, 0, 0},
        {"error report", {{packet(PKG_ERROR_REPORT, testenv::hexBytes("04 00 40 87"))}}, S_OK, PKG_ERROR_REPORT, 0,
         E_NET_LOCKED},
        {"two-byte error report", {{packet(PKG_ERROR_REPORT, {4, 0})}}, E_FAIL, 0, 0, 0},
        {"empty payload", {{packet(PKG_DELETE_ITEM_REPLY, {})}, false}, S_OK, PKG_DELETE_ITEM_REPLY, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto ends = nettest::socketPair();
        nettest::FakeProbe probe;
        WireEndpoint ep{*ends.local, probe};
        std::thread peer = playScript(ends.peer.get(), r.script);
        _PACKAGE pkg;
        HRESULT server = 0;
        EXPECT_EQ(NetworkHelper::recvPackage(pkg, ep, server, 10), r.expected);
        // Must come before the `continue` below: destroying a thread that is still joinable
        // terminates the program, and the peer still uses a descriptor that `ends` closes.
        peer.join();
        // After a failure the packet's contents are not specified by the table, so the zeros in
        // those rows are not compared.
        if (r.expected != S_OK) continue;
        EXPECT_EQ(pkg.type, r.type);
        EXPECT_EQ(pkg.payload.size(), r.payload);
        EXPECT_EQ(server, r.serverResult);
        if (r.payload == big.size()) {
            EXPECT_EQ(pkg.payload, big);
        }
    }
}

TEST(PacketReader, TakesNoByteOfTheNextPacket) {
    auto ends = nettest::socketPair();
    nettest::FakeProbe probe;
    WireEndpoint ep{*ends.local, probe};
    auto first = packet(PKG_FOLDERS_REPLY, {1, 2, 3});
    auto second = packet(PKG_ITEM_LIST_REPLY, {9, 8});
    // Both packets are in the socket before the first read, so a reader that took more than the
    // first packet's declared 3 bytes would leave the second one damaged.
    ASSERT_TRUE(nettest::writeAll(ends.peer.get(), cat(first, second)));
    _PACKAGE a, b;
    HRESULT server = 0;
    ASSERT_EQ(NetworkHelper::recvPackage(a, ep, server, 10), S_OK);
    ASSERT_EQ(NetworkHelper::recvPackage(b, ep, server, 10), S_OK);
    EXPECT_EQ(a.type, PKG_FOLDERS_REPLY);
    EXPECT_EQ(a.payload, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(b.type, PKG_ITEM_LIST_REPLY);
    EXPECT_EQ(b.payload, (std::vector<std::uint8_t>{9, 8}));
}

TEST(PacketReader, OutOfBandByteEndsTheWait) {
    auto ends = nettest::tcpPair();
    ASSERT_TRUE(ends.local && ends.peer.valid());
    nettest::FakeProbe probe;
    WireEndpoint ep{*ends.local, probe};
    const char urgent = '!';
    // The urgent byte is all the peer sends, and it does not close its end. The wait must still
    // finish as a closed connection and not run on to `E_NET_TIMEOUT`.
    ASSERT_EQ(::send(ends.peer.get(), &urgent, 1, MSG_OOB), 1);
    _PACKAGE pkg;
    HRESULT server = 0;
    EXPECT_EQ(NetworkHelper::recvPackage(pkg, ep, server, 10), E_NET_CLOSED);
}

TEST(PacketReader, DeclaredLengthCostsNothingUntilItsBytesArrive) {
    struct Row {
        std::uint32_t declared;
        HRESULT expected;
    } rows[] = {
        {0xFFFFFFFFu, E_FAIL},                 // above the bound: refused before anything else
        {kMaxPackagePayload, E_NET_CLOSED},    // within it: grows with what arrives, then the peer ends
    };
    for (const Row& r : rows) {
        auto ends = nettest::socketPair();
        nettest::FakeProbe probe;
        WireEndpoint ep{*ends.local, probe};
        auto head = packet(PKG_ITEM_LIST_REPLY, {});
        auto len = le32(r.declared);
        // Overwrites the length field at offset 9, which `packet` had set to zero for the empty
        // payload.
        std::copy(len.begin(), len.end(), head.begin() + 9);
        // Ten bytes of payload follow and then the stream ends, so the second row fails for want
        // of bytes and not because of its length.
        head.insert(head.end(), 10, 0x41);
        ASSERT_TRUE(nettest::writeAll(ends.peer.get(), head));
        ::shutdown(ends.peer.get(), SHUT_WR);
        _PACKAGE pkg;
        HRESULT server = 0;
        // The peak is cleared before watching starts, and watching covers only the call itself, so
        // neither the test's own buffers nor the previous row count.
        g_largest = 0;
        g_watch = true;
        HRESULT hr = NetworkHelper::recvPackage(pkg, ep, server, 10);
        g_watch = false;
        EXPECT_EQ(hr, r.expected);
        // The limit is 1 MiB for both rows, however much the header declares.
        EXPECT_LT(g_largest.load(), 1u << 20) << r.declared;
    }
}

TEST(PacketReader, ServerBoundIsItsOwn) {
    auto ends = nettest::socketPair();
    nettest::FakeProbe probe;
    WireEndpoint ep{*ends.local, probe};
    // 101 bytes against the bound of 100 given below: one too many. All of them have already
    // arrived and the wait has no limit, so the failure can only come from the bound.
    ASSERT_TRUE(nettest::writeAll(ends.peer.get(), packet(PKG_ITEM_LIST_REQUEST, std::vector<std::uint8_t>(101))));
    _PACKAGE pkg;
    HRESULT server = 0;
    EXPECT_EQ(NetworkHelper::recvPackage(pkg, ep, server, NetworkHelper::kNoLimit, 100), E_FAIL);
}

} // namespace
