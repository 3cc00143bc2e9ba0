// The handshake's own limit: a server that stays silent for 61 seconds.
#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "net/NetFixture.h"

namespace {

class HandshakeSlow : public nettest::ManagerFixture {};

// The script reads the request and then sends nothing, so only the client's own limit can end the
// call. It must fall between 60.9 and 64 seconds, and the script watches longer than that for the
// close.
TEST_F(HandshakeSlow, SixtyOneSilentSecondsEndTheHandshake) {
    bool closed = false;
    server.serve([&](int fd) {
        nettest::readPacket(fd);
        closed = nettest::clientClosed(fd, 70000);
    });
    connect();
    std::int32_t accepted = -1;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mgr.handshakeToServer(accepted), E_NET_TIMEOUT);
    double took = nettest::secondsSince(start);
    EXPECT_GE(took, 60.9);
    EXPECT_LT(took, 64.0);
    server.join();
    EXPECT_TRUE(closed);
}

} // namespace
