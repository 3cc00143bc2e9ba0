// The TCP front on loopback: the port, the deadline for a handshake, the client limit, the
// workers that destroy() waits for, and descriptors that do not leak.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "server/core/ServerFixture.h"

using namespace servertest;

namespace {

// The server's own connections: this process's descriptors of TCP sockets whose local end is
// the server's port, the listening socket left out (the test's clients have ports of their own).
int serverConnections(std::uint16_t port) {
    std::set<std::string> inodes;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const auto colon = local.find(':');
        if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port) continue;
        if (state != "0A" && inode != "0") inodes.insert("socket:[" + inode + "]");
    }
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d)) {
            char target[64] = {};
            const std::string path = std::string("/proc/self/fd/") + e->d_name;
            if (e->d_name[0] != '.' && ::readlink(path.c_str(), target, sizeof target - 1) > 0 && inodes.count(target)) ++n;
        }
        ::closedir(d);
    }
    return n;
}

class TcpFront : public ::testing::Test {
protected:
    void SetUp() override { server.configure({}, {guidOf(1)}); }
    ServerHarness server;
};

} // namespace

TEST_F(TcpFront, PortHeldByAnotherProgramIsRefused) {
    nettest::Listener foreign;
    ASSERT_TRUE(foreign.valid());
    CServerSideSocket socket(server.seams);
    EXPECT_EQ(socket.create(&server.handler, 0, foreign.port()), static_cast<HRESULT>(0x80072740u));
    EXPECT_EQ(socket.port(), 0);
}

TEST_F(TcpFront, RestartRightAfterDestroyBindsTheSamePort) {
    server.start();
    const std::uint16_t port = server.port;
    {
        auto client = server.accepted();
        EXPECT_EQ(client->request(PKG_GET_RESTORE_ROOT_REQUEST, {}).type, PKG_GET_RESTORE_ROOT_REPLY);
        server.stop();
        EXPECT_TRUE(client->endedByServer());
    }
    CServerSideSocket again(server.seams);
    ASSERT_EQ(again.create(&server.handler, 0, port), S_OK);
    Client client(port);
    EXPECT_EQ(client.handshake("PC1", "ann", guidOf(1)), 1);
}

TEST_F(TcpFront, DestroyEndsEveryConnectionAndWaitsForItsWorker) {
    std::atomic<int> started{0}, finished{0};
    server.seams.startWorker = [&](std::function<void()> work) {
        ++started;
        std::thread([&, work = std::move(work)] {
            work();
            ++finished;
        }).detach();
        return true;
    };
    server.start();
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(server.accepted());
    const auto begin = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(nettest::secondsSince(begin), 2.0);
    // Each worker had ended before destroy() returned (the count follows at once).
    for (int i = 0; i < 100 && finished < 3; ++i) ::usleep(1000);
    EXPECT_EQ(started.load(), 3);
    EXPECT_EQ(finished.load(), 3);
    for (auto& c : clients) EXPECT_TRUE(c->endedByServer(1000));
}

TEST_F(TcpFront, AConnectionEndsAtItsDeadlineForAHandshakeAnAcceptedOneMayBeSilent) {
    server.seams.admission.deadline = std::chrono::milliseconds(2000);
    server.start();
    Client silent(server.port);
    auto talker = server.accepted();
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(silent.endedByServer(8000));
    const double took = nettest::secondsSince(begin);
    EXPECT_GE(took, 1.5);
    EXPECT_LT(took, 6.0);
    // The one that has spoken was silent as long and is still served.
    EXPECT_EQ(talker->request(PKG_GET_RESTORE_ROOT_REQUEST, {}).type, PKG_GET_RESTORE_ROOT_REPLY);
    // Until its PC no longer answers: the next silent second ends it.
    server.probe.answer(hresultFromWin32(1231));
    EXPECT_TRUE(talker->endedByServer(4000));
}

TEST_F(TcpFront, ClientBeyondThirtyTwoIsClosedAtOnce) {
    // Four clients with all the connections each may hold, and a fifth one.
    server.configure({}, {guidOf(1), guidOf(2), guidOf(3), guidOf(4), guidOf(5)});
    server.start();
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 32; ++i) clients.push_back(server.accepted("PC1", guidOf(static_cast<std::uint8_t>(1 + i / 8))));
    ASSERT_TRUE(server.waitForConnections(32));
    Client extra(server.port);
    EXPECT_TRUE(extra.endedByServer(2000));
    EXPECT_EQ(server.dispatcher()->connectionCount(), 32u);
    clients.back().reset();
    ASSERT_TRUE(server.waitForConnections(31));
    Client next(server.port);
    EXPECT_EQ(next.handshake("PC5", "ann", guidOf(5)), 1);
}

TEST_F(TcpFront, WorkerThatCannotStartLeavesNothingBehind) {
    server.seams.startWorker = [](std::function<void()>) { return false; };
    server.start();
    Client client(server.port);
    EXPECT_EQ(client.handshake("PC1", "ann", guidOf(1)), -1);
    EXPECT_TRUE(client.endedByServer(2000));
    EXPECT_TRUE(server.waitForConnections(0));
    EXPECT_EQ(server.dispatcher()->admission().handlingCount(), 0u);
}

TEST_F(TcpFront, ConnectionsComeAndGoWithoutLeakingDescriptors) {
    server.start();
    {
        auto warm = server.accepted();
        EXPECT_EQ(serverConnections(server.port), 1);
    }
    // A connection's descriptor closes a moment after the dispatcher let it go.
    const auto settled = [&] {
        for (int i = 0; i < 500; ++i) {
            if (server.waitForConnections(0, 0) && serverConnections(server.port) == 0) return true;
            ::usleep(10000);
        }
        return false;
    };
    ASSERT_TRUE(settled());
    for (int i = 0; i < 200; ++i) {
        Client c(server.port);
        if (i % 2 == 0) {
            ASSERT_EQ(c.handshake("PC1", "ann", guidOf(1)), 1);
        }
    }
    EXPECT_TRUE(settled()) << serverConnections(server.port) << " of the server's connections are open";
}
