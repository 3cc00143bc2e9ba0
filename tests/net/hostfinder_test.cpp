// Server discovery against a scripted responder. The answers are judged on loopback (the
// datagrams go to the responder's own address); the broadcasts themselves only inside network
// namespaces that the test makes, skipped with a message where that is not allowed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "net/ConnectionManager.h"
#include "net/HostDiscovery.h"
#include "net/Hostfinder.h"
#include "platform/net/UdpSocket.h"
#include "platform/text/Utf.h"
#include "support/FoundHosts.h"
#include "support/NetNamespace.h"
#include "support/NetTestSupport.h"
#include "wire/PackageTypes.h"

namespace {

using platform::net::LocalAddress;
using platform::net::SocketAddress;
using platform::net::UdpSocket;

using nettest::Found;
using Collector = nettest::FoundHostCollector;

// Answers each datagram on its port with the scripted replies; records who asked.
class Responder {
public:
    // Binds before the thread starts, so ok() and port() are settled when the constructor returns
    // and loop() never sees a half-prepared socket. Port 0 lets the system pick a free port, which
    // is why port_ is read back from the socket and not copied from the argument.
    Responder(std::uint32_t address, std::uint16_t port, std::vector<std::string> replies)
        : replies_(std::move(replies)) {
        socket_.open();
        ok_ = socket_.bind(address, port) == 0;
        port_ = socket_.localPort();
        thread_ = std::thread([this] { loop(); });
    }
    // loop() looks at stop_ at least every 50 milliseconds while idle, so the join is short. It
    // must finish before the socket and the vectors are destroyed.
    ~Responder() {
        stop_ = true;
        thread_.join();
    }
    bool ok() const { return ok_; }
    std::uint16_t port() const { return port_; }
    std::vector<SocketAddress> askers() {
        // loop() may append at any moment, so callers get a copy made under the lock and not a
        // reference.
        std::lock_guard<std::mutex> lock(mutex_);
        return askers_;
    }
    std::vector<std::string> datagrams() {
        std::lock_guard<std::mutex> lock(mutex_);
        return datagrams_;
    }
    // The datagrams once `count` arrived, or those there are after `ms` milliseconds.
    std::vector<std::string> waitForDatagrams(std::size_t count, int ms) {
        // Takes a snapshot before looking at the clock, so even a wait of 0 milliseconds looks
        // once. The result may hold fewer than `count` datagrams, and the caller has to check its
        // size. The lock is not held during the sleep, so loop() can go on recording.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            std::vector<std::string> got = datagrams();
            if (got.size() >= count || std::chrono::steady_clock::now() >= end) return got;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    void loop() {
        char buf[2048];
        while (!stop_) {
            pollfd p{socket_.fd(), POLLIN, 0};
            // The 50 millisecond limit brings the loop back to stop_ when no datagram comes. A
            // time-out and a failed poll are treated alike.
            if (::poll(&p, 1, 50) <= 0) continue;
            SocketAddress from;
            ssize_t n = socket_.receiveFrom(buf, sizeof buf, from);
            if (n <= 0) continue;
            {
                // The question is recorded before any reply goes out, so a client that has seen a
                // reply can rely on finding its question in datagrams(). The inner block releases
                // the lock before the sends.
                std::lock_guard<std::mutex> lock(mutex_);
                askers_.push_back(from);
                datagrams_.emplace_back(buf, static_cast<std::size_t>(n));
            }
            // Every asker gets the whole script in order, at the address and port it asked from.
            for (const auto& r : replies_) socket_.sendTo(r.data(), r.size(), from.address, from.port);
        }
    }

    UdpSocket socket_;
    bool ok_ = false;
    std::uint16_t port_ = 0;
    std::vector<std::string> replies_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<SocketAddress> askers_;
    std::vector<std::string> datagrams_;
    std::thread thread_;
};

std::string tagged(const std::string& name) { return std::string(SERVER_ID_TAG) + "+" + name; }

// Datagrams from loopback to the responder's own address: no broadcast anywhere.
HostfinderSeams loopbackOnly() {
    HostfinderSeams s;
    s.addresses = [](std::vector<LocalAddress>& out) {
        LocalAddress lo;
        lo.address = 0x7F000001u;
        out = {lo};
        return 0;
    };
    s.destination = 0x7F000001u;
    return s;
}

TEST(Hostfinder, RepliesAreJudgedBeforeTheyAreReported) {
    std::string changedTag = tagged("SRV1");
    // Flips one bit of the fourth character. The length, the plus sign and the name stay right, so
    // only a full comparison of the identity rejects this reply.
    changedTag[3] ^= 0x20;
    // One byte more than the longest name that is accepted; the row with 255 bytes is the other
    // side of that limit.
    const std::string tooLong(256, 'a');
    // An empty `expected` means that the reply must be dropped. In the row of 1,024 bytes the
    // identity and the plus sign are subtracted from the name's length, so the whole datagram has
    // exactly that size.
    struct Row {
        const char* name;
        std::string reply;
        std::vector<Found> expected;
    } rows[] = {
        {"identity and name", tagged("SRV1"), {{u"127.0.0.1", u"SRV1"}}},
        {"empty name", tagged(""), {{u"127.0.0.1", u""}}},
        {"name of 255 bytes", tagged(std::string(255, 'n')), {{u"127.0.0.1", std::u16string(255, u'n')}}},
        {"one character of the identity changed", changedTag, {}},
        {"no plus", std::string(SERVER_ID_TAG) + "SRV1", {}},
        {"name with a blank", tagged("SRV 1"), {}},
        {"name with a control character", tagged("SRV\n1"), {}},
        {"name with a slash", tagged("../x"), {}},
        {"name over 255 bytes", tagged(tooLong), {}},
        {"1,024 bytes", tagged(std::string(1024 - std::string(SERVER_ID_TAG).size() - 1, 'x')), {}},
        {"over 1,024 bytes", tagged(std::string(1500, 'x')), {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new responder for each row, on a port of its own, keeps late replies of one row out of
        // the next.
        Responder responder(0x7F000001u, 0, {r.reply});
        ASSERT_TRUE(responder.ok());
        Collector sink;
        CHostfinder finder(&sink, loopbackOnly());
        ASSERT_EQ(finder.start(responder.port()), S_OK);
        // A busy machine may take a while to send the question; the replies are judged after it.
        responder.waitForDatagrams(1, 2000);
        // Waits for what the row expects, which is nothing for a rejected reply. The second wait
        // asks for one host more than that, so it normally runs its full 200 milliseconds and
        // catches a surplus report.
        sink.waitFor(r.expected.size(), 2000);
        // Long enough for anything more to arrive.
        auto found = sink.waitFor(r.expected.size() + 1, 200);
        finder.stop();
        EXPECT_EQ(found, r.expected);
        auto asked = responder.datagrams();
        // One local address makes one question; a repeated question within the search would show
        // here.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], DISCOVERY_DATAGRAM);
    }
}

TEST(Hostfinder, EachServerOncePerSearchAndAgainAfterARestart) {
    // All three replies come from 127.0.0.1. Only one host is reported although the last reply has
    // another name, so within a search a server is known by its address and not by its name.
    Responder responder(0x7F000001u, 0, {tagged("SRV1"), tagged("SRV1"), tagged("OTHER")});
    ASSERT_TRUE(responder.ok());
    Collector sink;
    CHostfinder finder(&sink, loopbackOnly());
    ASSERT_EQ(finder.start(responder.port()), S_OK);
    auto first = sink.waitFor(2, 500);
    EXPECT_EQ(first.size(), 1u);
    // stop() ends a search that waits for answers well within its five seconds.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(finder.stop(), S_OK);
    EXPECT_LT(nettest::secondsSince(start), 1.0);
    ASSERT_EQ(finder.start(0), S_OK);   // 0 keeps the port
    // The collector still holds the host of the first search, so a total of two means that the
    // second search reported the same server anew.
    auto again = sink.waitFor(2, 2000);
    finder.stop();
    EXPECT_EQ(again.size(), 2u);
    EXPECT_EQ(responder.datagrams().size(), 2u);
}

TEST(Hostfinder, DiscoveryLooksANameUpWithoutRegardToCase) {
    Responder responder(0x7F000001u, 0, {tagged("FileServer")});
    ASSERT_TRUE(responder.ok());
    std::u16string ip;
    EXPECT_EQ(discoverHostAddress(u"fileSERVER", responder.port(), ip, 2000, loopbackOnly()), S_OK);
    EXPECT_EQ(ip, u"127.0.0.1");
    // The responder still answers with FileServer, which is only the beginning of this name. The
    // whole name has to match, and when no answer does, the search ends with the bad net name
    // error after its 300 milliseconds.
    EXPECT_EQ(discoverHostAddress(u"fileserver2", responder.port(), ip, 300, loopbackOnly()),
              hresultFromWin32(win32::ERROR_BAD_NET_NAME));
}

// Broadcasts inside namespaces: the client's link has two addresses, the server's one, with a
// route back to the second subnet, so both datagrams reach one server that answers from one
// address.
struct Segment {
    nettest::VethPair veth;
    std::string why;
    bool ready = false;
    Segment() {
        // The chain stops at the first step that fails and leaves `ready` false, on which the
        // tests skip. Side a gets both client addresses, side b the server's address and the route
        // back.
        ready = veth.create(why) && veth.addAddress('a', "10.79.1.1/24") == 0 &&
                veth.addAddress('a', "10.79.2.1/24") == 0 && veth.addAddress('b', "10.79.1.2/24") == 0 &&
                veth.in('b', {"route", "add", "10.79.2.0/24", "dev", "vb"}) == 0;
        if (!ready && why.empty()) why = "could not set up the addresses in the namespaces";
    }
};

TEST(HostfinderBroadcast, TwoAddressesSendTwoDatagramsAndOneServerIsReportedOnce) {
    Segment seg;
    if (!seg.ready) GTEST_SKIP() << seg.why;
    std::unique_ptr<Responder> responder;
    // A socket stays in the network namespace in which it was made, so the responder has to be
    // built inside b; its thread then goes on serving that side. Address 0 binds to all addresses,
    // which lets it receive broadcasts.
    seg.veth.run('b', [&] { responder = std::make_unique<Responder>(0, 7000, std::vector<std::string>{tagged("SRV1")}); });
    ASSERT_TRUE(responder->ok());
    std::vector<Found> found;
    seg.veth.run('a', [&] {
        Collector sink;
        CHostfinder finder(&sink);
        ASSERT_EQ(finder.start(7000), S_OK);
        // Asks for two hosts although one is right, so a second report of the same server has 1.5
        // seconds to show up.
        found = sink.waitFor(2, 1500);
        finder.stop();
    });
    EXPECT_EQ(found, (std::vector<Found>{{u"10.79.1.2", u"SRV1"}}));
    auto askers = responder->askers();
    ASSERT_EQ(askers.size(), 2u);
    std::vector<std::uint32_t> from = {askers[0].address, askers[1].address};
    std::sort(from.begin(), from.end());
    EXPECT_EQ(from, (std::vector<std::uint32_t>{0x0A4F0101u, 0x0A4F0201u}));
    seg.veth.run('b', [&] { responder.reset(); });
}

TEST(HostfinderBroadcast, PortComesFromStartAndZeroKeepsIt) {
    Segment seg;
    if (!seg.ready) GTEST_SKIP() << seg.why;
    std::unique_ptr<Responder> on7000, onDefault;
    seg.veth.run('b', [&] {
        // The two responders differ in port and in name, so a reported name tells which port was
        // asked: A for 7000, B for the initial port.
        on7000 = std::make_unique<Responder>(0, 7000, std::vector<std::string>{tagged("A")});
        onDefault = std::make_unique<Responder>(0, CHostfinder::kInitialPort, std::vector<std::string>{tagged("B")});
    });
    seg.veth.run('a', [&] {
        Collector sink;
        CHostfinder finder(&sink);
        ASSERT_EQ(finder.start(0), S_OK);   // never started: the initial port
        sink.waitFor(1, 1500);
        // Starts again without a stop() between. Each start is a new search, so the server on 7000
        // is reported a second time after the third start, and the collector's total grows from
        // one to three.
        ASSERT_EQ(finder.start(7000), S_OK);
        sink.waitFor(2, 1500);
        ASSERT_EQ(finder.start(0), S_OK);   // keeps 7000
        auto all = sink.waitFor(3, 1500);
        finder.stop();
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all[0].name, u"B");
        EXPECT_EQ(all[1].name, u"A");
        EXPECT_EQ(all[2].name, u"A");
    });
    seg.veth.run('b', [&] {
        on7000.reset();
        onDefault.reset();
    });
}

// Knows no name at all, so a connect by name can succeed only through discovery.
class NoNames final : public platform::net::IHostResolver {
public:
    std::uint32_t resolveIPv4(const std::string&, std::vector<std::uint32_t>&) override { return win32::WSAHOST_NOT_FOUND; }
    std::uint32_t nameOfIPv4(std::uint32_t, std::string&) override { return win32::WSANO_DATA; }
};

TEST(HostfinderBroadcast, ConnectByNameFallsBackToDiscovery) {
    Segment seg;
    if (!seg.ready) GTEST_SKIP() << seg.why;
    std::unique_ptr<Responder> responder;
    nettest::UniqueFd listening;   // the server's TCP side on the same port
    seg.veth.run('b', [&] {
        responder = std::make_unique<Responder>(0, 7002, std::vector<std::string>{tagged("NoDnsName")});
        // TCP and UDP ports are counted separately, so this socket can share 7002 with the
        // responder. Nobody calls accept(): the system completes the connection for a listening
        // socket, and that is enough for the client's connect.
        listening.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(7002);
        ASSERT_EQ(::bind(listening.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        ASSERT_EQ(::listen(listening.get(), 1), 0);
    });
    seg.veth.run('a', [&] {
        NoNames names;
        nettest::FakeProbe probe;
        ConnectionSeams seams;
        seams.resolver = &names;
        seams.probe = &probe;
        CConnectionManager mgr(seams);
        // Written in lower case while the server calls itself NoDnsName, so the fallback must
        // ignore case as well. findByDiscovery is left at its default, so the real search runs.
        EXPECT_EQ(mgr.connectToServer(u"nodnsname", 7002, 0), S_OK);
        EXPECT_TRUE(mgr.isConnected());
    });
    seg.veth.run('b', [&] {
        responder.reset();
        listening.reset();
    });
}

TEST(Hostfinder, StopGivesUpOnAReportThatDoesNotReturn) {
    class Stuck final : public IFoundHostSink {
    public:
        // Set on the search's thread and read by the test, hence atomic. The sink is declared
        // outside the finder's block because the report is still running in it when the finder is
        // gone.
        std::atomic<bool> entered{false}, left{false};
        HRESULT addFoundHost(std::u16string, std::u16string) override {
            entered = true;
            // Longer than the 5.8 seconds that stop() may take, so stop() has to return while the
            // report is still asleep.
            std::this_thread::sleep_for(std::chrono::milliseconds(6500));
            left = true;
            return S_OK;
        }
    } sink;
    Responder responder(0x7F000001u, 0, {tagged("SRV1")});
    {
        CHostfinder finder(&sink, loopbackOnly());
        ASSERT_EQ(finder.start(responder.port()), S_OK);
        while (!sink.entered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(finder.stop(), S_OK);
        const double took = nettest::secondsSince(start);
        EXPECT_GE(took, 4.9);
        EXPECT_LT(took, 5.8);
        EXPECT_FALSE(sink.left.load());
    }
    // The search ends by itself once its report returns.
    while (!sink.left) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // `left` is set just before the report returns. The pause gives the search time to leave the
    // sink and finish before the sink and the responder are destroyed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace
