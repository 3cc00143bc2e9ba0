// A put onto a share whose file system is full: the client learns that the disk is full, and
// nothing of the file stays. The share is a small tmpfs in a mount namespace of this test's own
// (this program's main thread and the server threads it starts); where that cannot be made the
// test says why and is skipped.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

#include "net/NetworkHelper.h"
#include "platform/net/PosixSocket.h"
#include "server/core/ServerFixture.h"

using namespace servertest;

namespace {

class FullShare : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::makeDirs(share);
        // Nothing mounted here reaches the rest of the system.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no mount namespace of its own here: " << std::strerror(errno);
        if (::mount("tmpfs", share.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
            GTEST_SKIP() << "no tmpfs could be mounted here: " << std::strerror(errno);
        mounted = true;
        server.configure({share}, {guidOf(1)});
        server.start();
    }
    void TearDown() override {
        server.stop();
        if (mounted) ::umount2(share.c_str(), MNT_DETACH);
    }
    // A put through the client's half of the exchange on a connection of its own.
    HRESULT put(const std::string& local, const std::string& remote) {
        std::unique_ptr<platform::net::PosixSocket> socket;
        if (platform::net::PosixSocket::createTcp(socket) != 0 ||
            socket->connect({true, INADDR_LOOPBACK, server.port}) != 0)
            return E_FAIL;
        const WireEndpoint on{*socket, server.probe};
        HRESULT hr = S_OK;
        _PACKAGE reply;
        const std::vector<std::uint8_t> handshake = payloadOf([](CDataPacker& p) {
            p.packString(u"PC1");
            p.packString(u"ann");
            p.packGuid(guidOf(1));
        });
        if (FAILED(NetworkHelper::sendPackage(on, PKG_HANDSHAKE_REQUEST, handshake.data(),
                                              static_cast<std::uint32_t>(handshake.size()))) ||
            FAILED(NetworkHelper::recvPackage(reply, on, hr, 10)) || reply.payload != std::vector<std::uint8_t>{1})
            return E_FAIL;
        bool intact = false;
        return NetworkHelper::sendFile(u16(local), on, u16(remote), intact);
    }

    testenv::TempDir box;
    std::string share = box / "share";
    bool mounted = false;
    ServerHarness server;
};

} // namespace

TEST_F(FullShare, APutThatDoesNotFitReachesTheClientAsDiskFullAndLeavesNothing) {
    testenv::writeText(box / "big.bin", std::string(1 << 20, 'b'));
    testenv::writeText(box / "small.bin", "fits");
    EXPECT_EQ(put(box / "big.bin", share + "/big.bin"), hresultFromWin32(win32::ERROR_DISK_FULL));
    EXPECT_TRUE(testenv::namesIn(share).empty());
    // What was written is gone again, so what fits still goes.
    EXPECT_EQ(put(box / "small.bin", share + "/small.bin"), S_OK);
    EXPECT_EQ(testenv::readText(share + "/small.bin"), "fits");
}
