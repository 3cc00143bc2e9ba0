// The one-second slices of every wait: the limit, the liveness probe, and an abort from
// another thread. Runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <thread>

#include "common/ResultCodes.h"
#include "net/ArpLivenessProbe.h"
#include "net/NeighbourLivenessProbe.h"
#include "net/NetworkHelper.h"
#include "platform/net/LocalAddresses.h"
#include "support/NetTestSupport.h"

namespace {

using nettest::secondsSince;
using Clock = std::chrono::steady_clock;

TEST(SlicedWait, LimitCountsEmptySlicesAndAsksTheProbeInEach) {
    auto ends = nettest::socketPair();
    nettest::FakeProbe probe;
    WireEndpoint ep{*ends.local, probe};
    _PACKAGE pkg;
    HRESULT server = 0;
    auto start = Clock::now();
    // A limit of 2 is exceeded by the third empty slice: the slices end at about 1, 2 and 3
    // seconds, with the probe asked in each. Hence 3 calls and at least 2.9 seconds.
    EXPECT_EQ(NetworkHelper::recvPackage(pkg, ep, server, 2), E_NET_TIMEOUT);
    double took = secondsSince(start);
    EXPECT_GE(took, 2.9);
    EXPECT_LT(took, 4.5);
    EXPECT_EQ(probe.calls.load(), 3);
}

TEST(SlicedWait, DeadPeerEndsTheWaitWithTheProbesCode) {
    auto ends = nettest::socketPair();
    const HRESULT unreachable = hresultFromWin32(win32::ERROR_BAD_NET_NAME);
    nettest::FakeProbe probe(unreachable);
    WireEndpoint ep{*ends.local, probe};
    _PACKAGE pkg;
    HRESULT server = 0;
    auto start = Clock::now();
    // The probe is first asked when one slice has passed empty, so its code comes back after about
    // a second and one call, even though the wait has no limit.
    EXPECT_EQ(NetworkHelper::recvPackage(pkg, ep, server, NetworkHelper::kNoLimit), unreachable);
    double took = secondsSince(start);
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 2.5);
    EXPECT_EQ(probe.calls.load(), 1);
}

TEST(SlicedWait, AbortFromAnotherThreadEndsAWaitWithoutLimit) {
    auto ends = nettest::socketPair();
    nettest::FakeProbe probe;
    WireEndpoint ep{*ends.local, probe};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        // The socket belongs to `ends`, so the thread has to be joined before this test returns.
        ends.local->abort();
    });
    _PACKAGE pkg;
    HRESULT server = 0;
    auto start = Clock::now();
    EXPECT_EQ(NetworkHelper::recvPackage(pkg, ep, server, NetworkHelper::kNoLimit), E_NET_CLOSED);
    double took = secondsSince(start);
    stopper.join();
    EXPECT_GE(took, 2.9);
    // The abort comes at 3 seconds, so the wait may outlast it by less than one slice.
    EXPECT_LT(took, 4.0);
    // Later waits on the aborted socket end at once.
    start = Clock::now();
    EXPECT_EQ(NetworkHelper::verifyAndWait(ep, true, false, NetworkHelper::kNoLimit), E_NET_CLOSED);
    EXPECT_LT(secondsSince(start), 0.5);
}

TEST(SlicedWait, AbortEndsASendThatThePeerDoesNotRead) {
    auto ends = nettest::socketPair();
    nettest::FakeProbe probe;
    WireEndpoint ep{*ends.local, probe};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ends.local->abort();
    });
    // 8 MiB is far more than a socket pair buffers by default. As the peer reads nothing, the send
    // fills the buffer and then waits until the abort at 1.5 seconds.
    std::vector<std::uint8_t> lots(8 << 20);
    auto start = Clock::now();
    HRESULT hr = NetworkHelper::sendBuffer(ep, lots.data(), lots.size());
    stopper.join();
    // Any failing code will do, since the abort may meet the send while it waits or while it
    // writes.
    EXPECT_TRUE(hr == E_NET_CLOSED || FAILED(hr)) << std::hex << hr;
    EXPECT_LT(secondsSince(start), 3.0);
}

TEST(LivenessProbe, PeersOnThisPcAreAlwaysAlive) {
    CArpLivenessProbe arp;
    CNeighbourLivenessProbe neighbours;
    std::vector<platform::net::SocketAddress> local = {
        {false, 0, 0},               // a socket pair
        {true, 0x7F000001u, 6796},   // 127.0.0.1
        {true, 0x7F0000FEu, 6796},   // anywhere in 127/8
    };
    std::vector<platform::net::LocalAddress> own;
    ASSERT_EQ(platform::net::listLocalAddresses(own), 0);
    // Adds every address this PC reports for itself, so peers reached by a network address are
    // covered as well as loopback.
    for (const auto& a : own) local.push_back({true, a.address, 1});
    for (const auto& peer : local) {
        auto start = Clock::now();
        EXPECT_EQ(arp.verify(peer, -1), S_OK);
        EXPECT_EQ(neighbours.verify(peer, -1), S_OK);
        // Half a second per peer for both probes together, less than a single slice of a wait.
        EXPECT_LT(secondsSince(start), 0.5);
    }
}

} // namespace
