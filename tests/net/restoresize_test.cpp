// The restore-size requests of two processes never overlap: each holds the lock that the
// restore points of this user take, from before its request until after its reply.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "net/NetFixture.h"

namespace {

constexpr int kAddsPerChild = 5;

TEST(RestoreSizeChild, Adds) {
    const char* port = std::getenv("NETTEST_RESTORE_PORT");
    if (!port) GTEST_SKIP() << "helper of the restore-size lock test";
    nettest::FakeProbe probe;
    CConnectionManager mgr(nettest::quietSeams(probe));
    ASSERT_EQ(mgr.connectToServer(u"127.0.0.1", static_cast<std::uint16_t>(std::atoi(port)), 1), S_OK);
    for (int i = 0; i < kAddsPerChild; ++i) ASSERT_EQ(mgr.addRestoreSize(10, 0), S_OK);
}

TEST(RestoreSize, TwoProcessesTakeTurns) {
    testenv::ScopedHome home;
    nettest::Listener listener;
    std::atomic<int> inFlight{0}, served{0};
    std::atomic<bool> overlapped{false};
    auto serveOne = [&] {
        nettest::UniqueFd fd = listener.accept(20000);
        if (!fd.valid()) return;
        for (;;) {
            auto request = nettest::readPacket(fd.get(), 20000);
            if (!request.ok) return;
            if (++inFlight > 1) overlapped = true;
            // Long enough that an unguarded second request would arrive meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            --inFlight;
            ++served;
            nettest::writeAll(fd.get(), nettest::packet(PKG_ADD_RESTORE_SIZE_REPLY, {}));
        }
    };
    std::thread server1(serveOne), server2(serveOne);
    auto child = [&] {
        return testenv::runProcess(testenv::selfExe(), {"--gtest_filter=RestoreSizeChild.Adds"},
                                   {{"NETTEST_RESTORE_PORT", std::to_string(listener.port())}});
    };
    int rc1 = -1, rc2 = -1;
    std::thread c1([&] { rc1 = child(); }), c2([&] { rc2 = child(); });
    c1.join();
    c2.join();
    server1.join();
    server2.join();
    EXPECT_EQ(rc1, 0);
    EXPECT_EQ(rc2, 0);
    EXPECT_EQ(served.load(), 2 * kAddsPerChild);
    EXPECT_FALSE(overlapped.load());
}

} // namespace
