// The socket layer: Winsock numbers for socket errors, the in-memory pipe, the fault wrapper,
// and aborts that reach a wait without closing anything under it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <thread>

#include "platform/net/FaultSocket.h"
#include "platform/net/MemoryPipe.h"
#include "platform/net/PosixSocket.h"
#include "platform/net/SocketError.h"
#include "platform/net/UdpSocket.h"

namespace {

using namespace platform::net;

// The low half of each value is a Windows error number under the 0x8007 prefix: 0x2740 is 10048,
// the Winsock code for an address in use. The last two rows lie outside the Winsock range:
// ECANCELED gives 0x4C7 (1223) and ENOENT gives 2.
TEST(SocketError, ErrnoBecomesTheWinsockNumber) {
    struct Row {
        int err;
        std::uint32_t hr;
    } rows[] = {
        {EADDRINUSE, 0x80072740u},  {ECONNREFUSED, 0x8007274Du}, {ECONNRESET, 0x80072746u},
        {ETIMEDOUT, 0x8007274Cu},   {ENETUNREACH, 0x80072743u},  {EHOSTUNREACH, 0x80072751u},
        {EADDRNOTAVAIL, 0x80072741u}, {ENOTCONN, 0x80072749u},   {EPIPE, 0x8007274Au},
        {ECANCELED, 0x800704C7u},   {ENOENT, 0x80070002u},
    };
    for (const Row& r : rows) EXPECT_EQ(static_cast<std::uint32_t>(hresultFromSocketErrno(r.err)), r.hr) << r.err;
}

TEST(SocketError, ABusyPortIsReportedAsSuch) {
    UdpSocket first, second;
    ASSERT_EQ(first.open(), 0);
    // Port 0 lets the kernel pick a free port, and localPort() reads it back, so no fixed number
    // can clash with another program. first has to stay open for the second bind to collide.
    ASSERT_EQ(first.bind(INADDR_LOOPBACK, 0), 0);
    ASSERT_EQ(second.open(), 0);
    int err = second.bind(INADDR_LOOPBACK, first.localPort());
    EXPECT_EQ(static_cast<std::uint32_t>(hresultFromSocketErrno(err)), 0x80072740u);
}

TEST(MemoryPipe, BytesFlowBothWaysAndADroppedEndIsThePeersClose) {
    auto [a, b] = makeMemoryPipe(4);
    int err = 0;
    EXPECT_EQ(b->wait(WaitFor::Read, 0, err), WaitResult::Idle);
    EXPECT_EQ(a->send("hello", 5), 4);   // the pipe holds four bytes
    EXPECT_EQ(a->send("o", 1), -EAGAIN);
    EXPECT_EQ(b->wait(WaitFor::Read, 0, err), WaitResult::Ready);
    char buf[8] = {};
    EXPECT_EQ(b->receive(buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "hell");
    EXPECT_EQ(b->receive(buf, sizeof buf), -EAGAIN);
    a.reset();
    // End of stream counts as readable: wait says Ready because receive can answer at once, here
    // with 0 since the four bytes were already drained. Only sending turns the lost peer into an
    // error.
    EXPECT_EQ(b->wait(WaitFor::Read, 0, err), WaitResult::Ready);
    EXPECT_EQ(b->receive(buf, sizeof buf), 0);
    EXPECT_EQ(b->send("x", 1), -EPIPE);
}

TEST(MemoryPipe, AbortWakesAWaitOnTheOtherThread) {
    auto [a, b] = makeMemoryPipe();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        a->abort();
    });
    int err = 0;
    EXPECT_EQ(a->wait(WaitFor::Read, 5000, err), WaitResult::Aborted);
    stopper.join();
    char c;
    EXPECT_EQ(b->receive(&c, 1), 0);   // the peer sees the end
}

TEST(FaultSocket, ChunksAndFailsWhereThePlanSays) {
    auto [a, b] = makeMemoryPipe();
    // The chunk cap and the total limit both apply, the smaller winning: of 5 permitted bytes the
    // first send takes 3 and the second only 2, and the third finds none left and fails.
    FaultPlan plan;
    plan.maxChunk = 3;
    plan.failSendAfter = 5;
    plan.failReceiveAfter = 2;
    // A receive error of 0 makes the cut look like an orderly end of stream: after 2 of the 3
    // bytes, receive returns 0 instead of a negative errno.
    plan.receiveError = 0;
    FaultSocket faulty(std::move(a), plan);
    EXPECT_EQ(faulty.send("abcdefgh", 8), 3);
    EXPECT_EQ(faulty.send("defgh", 5), 2);
    EXPECT_EQ(faulty.send("fgh", 3), -ECONNRESET);
    EXPECT_EQ(faulty.bytesSent(), 5u);
    EXPECT_EQ(b->send("xyz", 3), 3);
    char buf[8];
    EXPECT_EQ(faulty.receive(buf, sizeof buf), 2);
    EXPECT_EQ(faulty.receive(buf, sizeof buf), 0);
}

TEST(PosixSocket, AbortEndsAWaitAndLeavesTheDescriptorOpen) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    std::unique_ptr<PosixSocket> s;
    ASSERT_EQ(PosixSocket::adopt(fds[0], s), 0);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        s->abort();
    });
    int err = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(s->wait(WaitFor::Read, 5000, err), WaitResult::Aborted);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(s->aborted());
    // Still this socket's descriptor: nothing else can have taken its number meanwhile.
    EXPECT_GE(::fcntl(s->fd(), F_GETFD), 0);
    char c;
    // Reading 0 here means the abort has ended the stream for the peer. Closing the descriptor
    // would look the same from this side, hence the separate fcntl check.
    EXPECT_EQ(::recv(fds[1], &c, 1, 0), 0);
    ::close(fds[1]);
}

TEST(PosixSocket, PeerAddressOfALoopbackConnection) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // The bind used port 0, so sa is refilled with the port the kernel chose. No accept is needed:
    // the kernel completes the connection from the listen backlog.
    socklen_t len = sizeof sa;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    std::unique_ptr<PosixSocket> s;
    ASSERT_EQ(PosixSocket::createTcp(s), 0);
    ASSERT_EQ(s->connect({true, INADDR_LOOPBACK, ntohs(sa.sin_port)}), 0);
    SocketAddress peer;
    ASSERT_EQ(s->peerAddress(peer), 0);
    EXPECT_TRUE(peer.ipv4);
    EXPECT_EQ(peer.address, INADDR_LOOPBACK);
    EXPECT_EQ(peer.port, ntohs(sa.sin_port));
    ::close(listener);
}

} // namespace
