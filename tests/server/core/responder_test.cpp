// The discovery responder: answers on loopback and, for the server's own port, inside network
// namespaces the tests make; a port another program holds; stop and start again. And the whole
// network start with port 0 in Config.dvu.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include "platform/net/UdpSocket.h"
#include "platform/window/PromptService.h"
#include "server/core/BroadcastSvr.h"
#include "server/core/ServerFixture.h"
#include "server/core/ServerUIManager.h"
#include "support/NetNamespace.h"

using namespace servertest;

namespace {

constexpr std::uint32_t kLoopback = INADDR_LOOPBACK;

std::string hostName() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
}

std::string expectedReply() { return std::string(SERVER_ID_TAG) + "+" + hostName(); }

class CapturingPrompts final : public platform::window::IPromptService {
public:
    int messageBox(platform::window::WindowHandle, std::u16string_view text, std::u16string_view caption,
                   std::uint32_t) override {
        texts.push_back(u8(std::u16string(text)));
        captions.push_back(u8(std::u16string(caption)));
        return platform::window::IDOK;
    }
    std::vector<std::string> texts, captions;
};

// A port nobody holds on loopback (for UDP), found by binding 0.
std::uint16_t freeUdpPort() {
    platform::net::UdpSocket probe;
    if (probe.open() != 0 || probe.bind(kLoopback, 0) != 0) return 0;
    return probe.localPort();
}

// Sends `payload` from a socket bound to `from`:`fromPort` and waits for one answer.
std::string ask(std::uint32_t from, std::uint16_t fromPort, std::uint32_t to, std::uint16_t toPort,
                const std::string& payload, int timeoutMs, std::uint16_t* answeredTo = nullptr) {
    platform::net::UdpSocket udp;
    if (udp.open() != 0 || udp.bind(from, fromPort) != 0) return "<bind failed>";
    if (answeredTo) *answeredTo = udp.localPort();
    udp.sendTo(payload.data(), payload.size(), to, toPort);
    pollfd p{udp.fd(), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return "";
    char buf[2048];
    platform::net::SocketAddress sender;
    ssize_t n = udp.receiveFrom(buf, sizeof buf, sender);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

std::string portText(std::uint16_t port) {
    return "The port " + std::to_string(port) +
           " is occupied by other applications, please change the port number in option dialog and restart the "
           "application.";
}

class Responder : public ::testing::Test {
protected:
    void TearDown() override {
        CBroadcastSvr::stop(&state);
        platform::window::setPromptService(nullptr);
    }
    testenv::ScopedHome home;
    testenv::ScopedEnv logSink{{{"DUVA_DEBUGGER_OUTPUT", home.home() + "/debug.log"}}};
    DiscoveryState state;
};

} // namespace

// A port another program holds ends the responder with its code; it tells nobody itself (no
// box, nothing on standard error): the server's start tells the user once for both halves.
TEST_F(Responder, PortHeldElsewhereEndsItWithItsCodeAndIsLeftToTheStartToTell) {
    platform::net::UdpSocket foreign;
    ASSERT_EQ(foreign.open(), 0);
    ASSERT_EQ(foreign.bind(kLoopback, 0), 0);
    CapturingPrompts prompts;
    platform::window::setPromptService(&prompts);
    state.bindAddress = kLoopback;
    state.port = foreign.localPort();
    testing::internal::CaptureStderr();
    ASSERT_EQ(CBroadcastSvr::start(&state), S_OK);
    const bool ended = state.run->ended.waitFor(std::chrono::seconds(5));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(state.run->result.load(), static_cast<HRESULT>(0x80072740u));
    EXPECT_EQ(prompts.texts, std::vector<std::string>{});
    EXPECT_EQ(err.find(portText(state.port)), std::string::npos) << err;
}

// The network start on a port whose UDP half another program holds: the TCP front listens, and
// discovery's lack is known for whoever started it to tell; on a free port it is not.
TEST(NetworkStart, KnowsWhetherDiscoveryFoundItsPortTaken) {
    servertest::ServerHarness h;
    for (bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "UDP taken" : "free");
        // A port free for TCP, its UDP half held by another socket or not.
        std::uint16_t port = 0;
        {
            const nettest::Listener probe;
            ASSERT_TRUE(probe.valid());
            port = probe.port();
        }
        platform::net::UdpSocket foreign;
        ASSERT_EQ(foreign.open(), 0);
        if (taken) {
            ASSERT_EQ(foreign.bind(kLoopback, port), 0);
        }
        _DUVA_SERVER_CONFIG config;
        config.port = port;
        server::CUIManager ui(h.seams);
        ASSERT_EQ(ui.configMgr().saveConfig(config), S_OK);
        CNetworkHandler handler(&ui.configMgr());
        ASSERT_EQ(ui.initialize(&handler), S_OK);
        EXPECT_EQ(ui.serverSocket().port(), port);
        EXPECT_EQ(ui.discoveryPortTaken(), taken);
        ui.stop();
    }
}

TEST_F(Responder, StopsAtOnceAndStartsAgainOnItsPort) {
    state.bindAddress = kLoopback;
    state.port = freeUdpPort();
    ASSERT_NE(state.port, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(CBroadcastSvr::start(&state), S_OK);
        ASSERT_TRUE(state.run->ready.waitFor(std::chrono::seconds(5)));
        EXPECT_EQ(ask(kLoopback, 0, kLoopback, state.port, "?\n\x1b[2J\\", 2000), expectedReply());
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(CBroadcastSvr::stop(&state), S_OK);
        EXPECT_LT(nettest::secondsSince(begin), 1.0);
        EXPECT_EQ(state.run, nullptr);
        EXPECT_FALSE(state.thread.joinable());
    }
    // What a sender wrote is logged with every control character escaped.
    const std::string log = testenv::readText(home.home() + "/debug.log");
    EXPECT_NE(log.find(": ?\\x0A\\x1B[2J\\x5C"), std::string::npos) << log;
}

// Inside namespaces: the server's own port, any address, a client on the other end of a veth.
struct Segment {
    nettest::VethPair veth;
    std::string why;
    bool ready = false;
    Segment() {
        ready = veth.create(why) && veth.addAddress('a', "10.77.0.1/24") == 0 && veth.addAddress('b', "10.77.0.2/24") == 0;
        if (!ready && why.empty()) why = "could not set up the addresses in the namespaces";
    }
};

constexpr std::uint32_t kServerAddress = 0x0A4D0001u;   // 10.77.0.1
constexpr std::uint32_t kClientAddress = 0x0A4D0002u;   // 10.77.0.2

TEST(ResponderNamespace, EveryDatagramButAnEmptyOneIsAnsweredToItsSendersPort) {
    Segment seg;
    if (!seg.ready) GTEST_SKIP() << seg.why;
    testenv::ScopedHome home;
    DiscoveryState state;
    seg.veth.run('a', [&] { ASSERT_EQ(CBroadcastSvr::start(&state), S_OK); });
    ASSERT_TRUE(state.run->ready.waitFor(std::chrono::seconds(5)));
    EXPECT_EQ(state.run->result.load(), S_OK);
    seg.veth.run('b', [&] {
        std::uint16_t answeredTo = 0;
        EXPECT_EQ(ask(kClientAddress, 40001, kServerAddress, 6796, "x", 2000, &answeredTo), expectedReply());
        EXPECT_EQ(answeredTo, 40001);
        EXPECT_EQ(ask(kClientAddress, 40002, kServerAddress, 6796, "", 500), "");
        EXPECT_EQ(ask(kClientAddress, 40002, kServerAddress, 6796, std::string(1024, '\n'), 2000), expectedReply());
    });
    const auto begin = std::chrono::steady_clock::now();
    CBroadcastSvr::stop(&state);
    EXPECT_LT(nettest::secondsSince(begin), 5.0);
}

TEST(ResponderNamespace, PortZeroInTheConfigurationMeansTheDefaultForBoth) {
    Segment seg;
    if (!seg.ready) GTEST_SKIP() << seg.why;
    testenv::ScopedHome home;
    _DUVA_SERVER_CONFIG config;
    config.port = 0;
    _DUVA_HOST_ITEM trusted{u"10.77.0.2", u"PC1", u"ann", guidOf(1)};
    config.trustedHosts.push_back(trusted);
    nettest::FakeProbe probe;
    ServerSeams seams;
    seams.probe = &probe;
    seams.mailInstalled = [] { return false; };
    server::CUIManager ui(seams);
    ASSERT_EQ(ui.configMgr().saveConfig(config), S_OK);
    CNetworkHandler handler(&ui.configMgr());
    seg.veth.run('a', [&] { ASSERT_EQ(ui.initialize(&handler), S_OK); });
    EXPECT_EQ(ui.serverSocket().port(), 6796);
    ASSERT_TRUE(ui.discovery().run->ready.waitFor(std::chrono::seconds(5)));
    seg.veth.run('b', [&] {
        EXPECT_EQ(ask(kClientAddress, 0, kServerAddress, 6796, "x", 2000), expectedReply());
        std::unique_ptr<platform::net::PosixSocket> tcp;
        ASSERT_EQ(platform::net::PosixSocket::createTcp(tcp), 0);
        ASSERT_EQ(tcp->connect({true, kServerAddress, 6796}), 0);
    });
    ui.stop();
}

TEST_F(Responder, ASenderThatCannotBeAnsweredIsPassedOver) {
    // A datagram from source port 0, which no socket can send from: made by hand on a raw
    // socket, to loopback only.
    platform::UniqueFd raw(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!raw.valid()) GTEST_SKIP() << "no raw socket here (it needs CAP_NET_RAW): " << std::strerror(errno);
    state.bindAddress = kLoopback;
    state.port = freeUdpPort();
    ASSERT_NE(state.port, 0);
    ASSERT_EQ(CBroadcastSvr::start(&state), S_OK);
    ASSERT_TRUE(state.run->ready.waitFor(std::chrono::seconds(5)));
    const std::uint8_t datagram[] = {0, 0,                                                           // source port 0
                                     static_cast<std::uint8_t>(state.port >> 8), static_cast<std::uint8_t>(state.port),
                                     0, 9,                                                           // length
                                     0, 0,                                                           // no checksum
                                     'x'};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(kLoopback);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(::sendto(raw.get(), datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(sizeof datagram));
    // Answered after those, in turn: the responder still runs.
    EXPECT_EQ(ask(kLoopback, 0, kLoopback, state.port, "x", 2000), expectedReply());
    EXPECT_FALSE(state.run->ended.waitFor(std::chrono::milliseconds(0)));
    // Each failed answer is in the log once.
    const std::string log = testenv::readText(home.home() + "/debug.log");
    std::size_t failures = 0;
    for (std::size_t at = log.find("sendto 127.0.0.1(0) failed"); at != std::string::npos;
         at = log.find("sendto 127.0.0.1(0) failed", at + 1))
        ++failures;
    EXPECT_EQ(failures, 2u) << log;
}
