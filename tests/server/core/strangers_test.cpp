// Admission before trust: peers that connect and never get through a handshake (silent, sending
// a byte at a time, or sending what is refused) neither keep a trusted client out nor stay
// beyond one deadline in all; an address that holds its share keeps out only itself; a
// handshake that waits for the user's answer is not cut by the deadline.
#include <gtest/gtest.h>

#include <thread>

#include "server/core/ServerFixture.h"

using namespace servertest;

namespace {

using Clock = std::chrono::steady_clock;

// True once the server ended the connection (its end or a reset), whatever it sent before.
bool endsWithin(int fd, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[256];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
}

enum class Kind { Silent, Dribbling, Refused, Unknown };

struct Stranger {
    std::unique_ptr<Client> client;
    Clock::time_point connected;
};

// Strangers of one kind, each from its own loopback address (127.0.0.2 and on) unless `from`
// names one address for all.
class Strangers {
public:
    Strangers(std::uint16_t port, Kind kind, int count, std::uint32_t from = 0) {
        for (int i = 0; i < count; ++i) {
            Stranger s{std::make_unique<Client>(port, from ? from : INADDR_LOOPBACK + 1 + static_cast<std::uint32_t>(i)),
                       Clock::now()};
            EXPECT_TRUE(s.client->valid());
            if (kind == Kind::Refused) s.client->send(PKG_GET_RESTORE_ROOT_REQUEST, {});
            if (kind == Kind::Unknown) {
                s.client->send(PKG_HANDSHAKE_REQUEST, payloadOf([&](CDataPacker& p) {
                                   p.packString(u"STRANGER");
                                   p.packString(u"eve");
                                   p.packGuid(guidOf(static_cast<std::uint8_t>(100 + i)));
                               }));
            }
            all.push_back(std::move(s));
        }
        // A packet that never ends, a byte at a time: a header that announces 1,000 bytes.
        if (kind == Kind::Dribbling) dribbler_ = std::thread([this] { dribble(); });
    }
    ~Strangers() { stopDribbling(); }
    void stopDribbling() {
        stop_ = true;
        if (dribbler_.joinable()) dribbler_.join();
    }

    std::vector<Stranger> all;

private:
    void dribble() {
        std::vector<std::uint8_t> bytes = nettest::packet(PKG_HANDSHAKE_REQUEST, std::vector<std::uint8_t>(1000, 1));
        // At most 60 bytes each, one every 250 ms: about 15 s.
        for (std::size_t at = 0; at < 60 && !stop_; ++at) {
            for (Stranger& s : all) ::send(s.client->fd(), &bytes[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
    std::atomic<bool> stop_{false};
    std::thread dribbler_;
};

class StrangersAtTheDoor : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        testenv::makeDirs(share);
        server.configure({share}, {guidOf(1)});
        server.prompt.answer = ConnectAnswer::Deny;
    }
    // A trusted client from 127.0.0.1 (or `from`), accepted and served: the seconds it took.
    double serveTrusted(std::uint32_t from = 0) {
        const auto begin = Clock::now();
        Client trusted(server.port, from);
        EXPECT_EQ(trusted.handshake("PC1", "ann", guidOf(1)), 1);
        EXPECT_EQ(trusted.request(PKG_GET_RESTORE_ROOT_REQUEST, {}).type, PKG_GET_RESTORE_ROOT_REPLY);
        const double took = nettest::secondsSince(begin);
        // It holds the one client slot taken.
        EXPECT_EQ(server.dispatcher()->admission().acceptedCount(), 1u);
        return took;
    }

    testenv::TempDir box;
    std::string share = box / "share";
    ServerHarness server;
};

} // namespace

TEST_P(StrangersAtTheDoor, ThirtyTwoOfThemKeepNoTrustedClientOutAndNoneStaysBeyondTheDeadline) {
    server.start();
    const Kind kind = GetParam();
    Strangers strangers(server.port, kind, 32);
    // Room for them all to be taken in first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(serveTrusted(), 3.0);

    // Every one of them ends: a refused or denied one right after its answer, any other one
    // by the deadline of its handshake (5 s from its accept, however it sends), at the latest.
    const double limit = kind == Kind::Refused || kind == Kind::Unknown ? 2.0 : 5.0 + 3.0;
    for (Stranger& s : strangers.all) {
        const auto left = limit - nettest::secondsSince(s.connected);
        EXPECT_TRUE(endsWithin(s.client->fd(), static_cast<int>(std::max(left, 0.0) * 1000)));
    }
    strangers.stopDribbling();
    EXPECT_LT(serveTrusted(), 3.0);
}

std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
    switch (info.param) {
    case Kind::Silent: return "Silent";
    case Kind::Dribbling: return "Dribbling";
    case Kind::Refused: return "Refused";
    case Kind::Unknown: return "UnknownGuid";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Server, StrangersAtTheDoor,
                         ::testing::Values(Kind::Silent, Kind::Dribbling, Kind::Refused, Kind::Unknown), kindName);

TEST_F(StrangersAtTheDoor, ABytePerSecondDoesNotMoveTheDeadline) {
    server.seams.admission.deadline = std::chrono::milliseconds(2000);
    server.start();
    Strangers dribbling(server.port, Kind::Dribbling, 1);
    const auto begin = dribbling.all.front().connected;
    ASSERT_TRUE(endsWithin(dribbling.all.front().client->fd(), 6000));
    const double took = nettest::secondsSince(begin);
    EXPECT_GE(took, 1.5);
    EXPECT_LT(took, 4.0);
}

TEST_F(StrangersAtTheDoor, AnAddressThatHoldsItsShareKeepsOutOnlyItselfAndOnlyUntilTheDeadline) {
    server.seams.admission.deadline = std::chrono::milliseconds(3000);
    server.start();
    Strangers other(server.port, Kind::Silent, 1, INADDR_LOOPBACK + 7);
    Strangers same(server.port, Kind::Silent, 32, INADDR_LOOPBACK);
    // Its first four wait; every later one is refused at once and displaces none of them.
    for (std::size_t i = 4; i < same.all.size(); ++i) EXPECT_TRUE(endsWithin(same.all[i].client->fd(), 1000)) << i;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(endsWithin(same.all[i].client->fd(), 10)) << i;
    EXPECT_FALSE(endsWithin(other.all.front().client->fd(), 10));
    // A trusted client from another address is served meanwhile.
    EXPECT_LT(serveTrusted(INADDR_LOOPBACK + 9), 3.0);
    // Once the four reach their deadline, the address is served again.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(endsWithin(same.all[i].client->fd(), 6000)) << i;
    EXPECT_LT(serveTrusted(), 3.0);
}

TEST_F(StrangersAtTheDoor, AHandshakeWaitingForTheUsersAnswerOutlivesTheDeadline) {
    server.seams.admission.deadline = std::chrono::milliseconds(1000);
    server.start();
    server.prompt.hold();
    server.prompt.answer = ConnectAnswer::Accept;
    Client asking(server.port);
    asking.send(PKG_HANDSHAKE_REQUEST, payloadOf([](CDataPacker& p) {
                    p.packString(u"PC7");
                    p.packString(u"bob");
                    p.packGuid(guidOf(7));
                }));
    ASSERT_TRUE(server.prompt.waitForWaiting(1));
    // The user takes longer than the deadline to answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    server.prompt.release(1);
    Reply reply = asking.read();
    ASSERT_EQ(reply.type, PKG_HANDSHAKE_REPLY);
    EXPECT_EQ(reply.payload, std::vector<std::uint8_t>{1});
    EXPECT_EQ(asking.request(PKG_GET_RESTORE_ROOT_REQUEST, {}).type, PKG_GET_RESTORE_ROOT_REPLY);
}
