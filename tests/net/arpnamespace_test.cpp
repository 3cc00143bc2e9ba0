// The liveness check against a real peer on a link of its own: two network namespaces joined
// by a veth pair, so the ARP requests never reach the host's network. Skipped where the test
// cannot make namespaces.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <thread>

#include "common/ResultCodes.h"
#include "net/ArpLivenessProbe.h"
#include "net/NeighbourLivenessProbe.h"
#include "net/NetworkHelper.h"
#include "support/NetNamespace.h"
#include "support/NetTestSupport.h"

namespace {

// Kept in host byte order, one byte per part of the address (0x4E is 78), hence the htonl where it
// is bound.
constexpr std::uint32_t kServer = 0x0A4E0002u;   // 10.78.0.2

// Builds the pair of namespaces in its constructor. When that fails it does not throw but leaves
// ready false and the reason in why, which the tests print as they skip.
struct Link {
    nettest::VethPair veth;
    std::string why;
    bool ready = false;
    Link() {
        // Stops at the first step that fails. Only a failed create fills in why, so the next line
        // supplies a text for the address steps.
        ready = veth.create(why) && veth.addAddress('a', "10.78.0.1/24") == 0 && veth.addAddress('b', "10.78.0.2/24") == 0;
        if (!ready && why.empty()) why = "could not give the veth ends their addresses";
    }
};

// A connection from namespace a to a silent peer in namespace b; then the wait in a, with the
// peer's link going down after `downAfterMs` (never when negative).
void waitOnSilentPeer(Link& link, ILivenessProbe& probe, std::int32_t limit, int downAfterMs, HRESULT& result,
                      double& seconds) {
    // Two signals between the threads: listening holds back the connect until the peer can take
    // it, and done keeps the peer's socket open until the wait is over. Closing it earlier would
    // end the wait by itself.
    std::atomic<bool> listening{false}, done{false};
    std::thread peer = link.veth.spawn('b', [&] {
        nettest::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(7010);
        sa.sin_addr.s_addr = htonl(kServer);
        ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        ASSERT_EQ(::listen(fd.get(), 1), 0);
        listening = true;
        pollfd p{fd.get(), POLLIN, 0};
        // Bounds the wait for the connection, so that the accept after it does not block when none
        // comes.
        ASSERT_GT(::poll(&p, 1, 10000), 0);
        nettest::UniqueFd conn(::accept4(fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    while (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Declared outside the lambda, so that it can be joined after the measured wait has returned.
    std::thread downer;
    link.veth.run('a', [&] {
        std::unique_ptr<platform::net::PosixSocket> s;
        ASSERT_EQ(platform::net::PosixSocket::createTcp(s), 0);
        ASSERT_EQ(s->connect({true, kServer, 7010}), 0);
        // Started once the connection stands, and on its own thread, because the wait below blocks
        // this one while the link goes down.
        if (downAfterMs >= 0)
            downer = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(downAfterMs));
                link.veth.setLink('b', false);
            });
        WireEndpoint ep{*s, probe};
        _PACKAGE pkg;
        HRESULT server = 0;
        auto start = std::chrono::steady_clock::now();
        // The peer accepts but sends nothing, so the wait ends through the limit or through the
        // probe's verdict, and the result tells which.
        result = NetworkHelper::recvPackage(pkg, ep, server, limit);
        seconds = nettest::secondsSince(start);
    });
    done = true;
    if (downer.joinable()) downer.join();
    peer.join();
}

class ArpOverVeth : public ::testing::TestWithParam<const char*> {
protected:
    // Picks the probe by the test's parameter, so both kinds must meet the same results and time
    // bounds.
    std::unique_ptr<ILivenessProbe> probe() const {
        if (std::string(GetParam()) == "arp") return std::make_unique<CArpLivenessProbe>();
        return std::make_unique<CNeighbourLivenessProbe>();
    }
};

TEST_P(ArpOverVeth, PeerIsAliveWhileItsLinkIsUp) {
    Link link;
    if (!link.ready) GTEST_SKIP() << link.why;
    auto p = probe();
    HRESULT hr = S_OK;
    double took = 0;
    // The -1 leaves the link up. The probe keeps finding the peer, and the limit has to end the
    // wait with a timeout.
    waitOnSilentPeer(link, *p, 2, -1, hr, took);
    EXPECT_EQ(hr, E_NET_TIMEOUT);
    // A limit of 2 still means at least 2.9 s of waiting; the upper bound leaves room for a slow
    // machine.
    EXPECT_GE(took, 2.9);
    EXPECT_LT(took, 6.0);
}

TEST_P(ArpOverVeth, LinkDownEndsTheWaitAfterTheTries) {
    Link link;
    if (!link.ready) GTEST_SKIP() << link.why;
    auto p = probe();
    HRESULT hr = S_OK;
    double took = 0;
    // Without a limit only the probe can end this wait. The 0 takes the link down as soon as the
    // connection is made.
    waitOnSilentPeer(link, *p, NetworkHelper::kNoLimit, 0, hr, took);
    EXPECT_EQ(hr, hresultFromWin32(win32::ERROR_BAD_NET_NAME));
    // The lower bound shows that a lost link is not reported at the first missing answer but after
    // repeated tries.
    EXPECT_GE(took, 5.5);
    EXPECT_LT(took, 9.0);
}

INSTANTIATE_TEST_SUITE_P(Probes, ArpOverVeth, ::testing::Values("arp", "neighbours"));

TEST(ArpOverVethDirect, AnswerComesFromThePeerItself) {
    Link link;
    if (!link.ready) GTEST_SKIP() << link.why;
    link.veth.run('a', [&] {
        CArpLivenessProbe arp;
        // Nothing listens in the other namespace here, so the answer concerns the host and not an
        // open port.
        EXPECT_EQ(arp.verify({true, kServer, 1}, -1), S_OK);
        // Nobody has 10.78.0.9: five unanswered requests.
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(arp.verify({true, 0x0A4E0009u, 1}, -1), hresultFromWin32(win32::ERROR_BAD_NET_NAME));
        // Five requests in at least 4.5 s come to roughly one second each.
        EXPECT_GE(nettest::secondsSince(start), 4.5);
    });
}

} // namespace
