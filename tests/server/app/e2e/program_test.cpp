// The DVUServer program itself: one instance per machine whoever runs it, what it cleans and
// what it leaves at start, what it logs, its stop on SIGTERM with clients connected, and trust
// read at each handshake.
#include "server/app/e2e/EndToEnd.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "common/ResultCodes.h"
#include "platform/net/UdpSocket.h"
#include "platform/text/Format.h"
#include "support/NetTestSupport.h"
#include "support/PrivateBus.h"

using namespace e2e;
using namespace synctest;

namespace {

class Program : public EndToEnd {
protected:
    // A client of this home, connected and (when asked) past its handshake.
    std::unique_ptr<CConnectionManager> client(std::int32_t expectAccepted = 1) {
        auto c = std::make_unique<CConnectionManager>();
        EXPECT_EQ(c->connectToServer(u"127.0.0.1", port, 1), S_OK);
        std::int32_t accepted = -1;
        EXPECT_EQ(c->handshakeToServer(accepted), S_OK);
        EXPECT_EQ(accepted, expectAccepted);
        return c;
    }
};

std::string guidText(const GUID& g) {
    return u8(platform::format(u"%08X", g.Data1));
}

std::string userName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry ? entry->pw_name : std::to_string(uid);
}

constexpr uid_t kNobody = 65534;

// Gives a tree to another user, links left alone.
void giveTree(const std::string& path, uid_t uid) {
    ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        for (const std::string& name : testenv::namesIn(path)) giveTree(path + "/" + name, uid);
}

// Whether `uid` may run the programs of this build (and read what their sanitizers read).
bool buildOpenTo(uid_t uid) {
    std::vector<std::string> needed = {testenv::binDir() + "/DVUServer", testenv::binDir() + "/libDuvaCommon.so"};
    if (const char* source = std::getenv("DUVA_SOURCE_DIR")) needed.push_back(std::string(source) + "/tests/support/qt.lsan.supp");
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(1);
        for (const std::string& path : needed)
            if (::access(path.c_str(), R_OK) != 0) ::_exit(1);
        ::_exit(::access(needed.front().c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST_F(Program, ASecondInstanceSaysSoAndEndsWithOneLeavingTheFirstAlone) {
    startServer();
    // Something of a connection of the first instance: the second must not touch it.
    testenv::makeDirs(server.tempFolder());
    testenv::writeText(server.tempFolder() + "/9.msg", "in use");
    ServerProcess second(serverRoot.path());
    ASSERT_TRUE(second.spawn());
    EXPECT_EQ(second.process().wait(20000), 1);
    EXPECT_NE(second.output().find("The Kestrom has already been running in this PC."), std::string::npos)
        << second.output();
    // Whose server it is, on standard error and in the log.
    const std::string who = "The server running is process " + std::to_string(server.process().pid()) +
                            " (DVUServer) of user " + userName(::getuid()) + ".";
    EXPECT_NE(second.output().find(who), std::string::npos) << second.output();
    EXPECT_NE(second.debugLog().find(who), std::string::npos) << second.debugLog();
    EXPECT_TRUE(testenv::exists(server.tempFolder() + "/9.msg"));
    // The first one still serves.
    auto c = client();
}

// One server per machine whoever runs it: another user's server and this one's share the
// machine's lock (its folder made by whoever starts first, in a folder like /tmp), each keeps the
// other from starting, and the one refused names the user and process of the one running.
TEST_F(Program, AnotherUsersServerKeepsThisOneFromStartingAndIsNamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a server as another user";
    if (!buildOpenTo(kNobody)) GTEST_SKIP() << "the build is not open to other users";
    testenv::TempDir machine, theirRoot;
    ASSERT_EQ(::chmod(machine.path().c_str(), 0755), 0);
    const std::string tmp = machine / "tmp";
    testenv::makeDirs(tmp);
    ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
    const std::string locks = tmp + "/BRIMVALE-global";
    ServerProcess theirs(theirRoot.path());
    _DUVA_SERVER_CONFIG theirConfig = serverConfig(false);
    theirConfig.port = freePort();
    theirs.writeConfig(theirConfig);
    giveTree(theirRoot.path(), kNobody);
    const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    for (ServerProcess* p : {&server, &theirs}) p->extraEnvironment["DUVA_GLOBAL_LOCK_DIR"] = locks;
    server.writeConfig(serverConfig());

    // Theirs first, in the folder it makes.
    ASSERT_TRUE(theirs.spawn({"/headless"}, asNobody));
    ASSERT_TRUE(theirs.waitForLog("Listening on port", 30000)) << theirs.log();
    ASSERT_TRUE(server.spawn());
    EXPECT_EQ(server.process().wait(20000), 1) << server.output();
    EXPECT_NE(server.output().find("The Kestrom has already been running in this PC."), std::string::npos);
    EXPECT_NE(server.output().find("The server running is process " + std::to_string(theirs.process().pid()) +
                                   " (DVUServer) of user " + userName(kNobody) + "."),
              std::string::npos)
        << server.output();
    EXPECT_EQ(theirs.stop(), 0) << theirs.log();

    // Then this one, in that folder, and theirs is refused.
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    ASSERT_TRUE(theirs.spawn({"/headless"}, asNobody));
    EXPECT_EQ(theirs.process().wait(20000), 1) << theirs.output();
    EXPECT_NE(theirs.output().find("The server running is process " + std::to_string(server.process().pid()) +
                                   " (DVUServer) of user " + userName(::getuid()) + "."),
              std::string::npos)
        << theirs.output();
    auto c = client();
}

TEST_F(Program, WithoutHeadlessItSaysHowToRunIt) {
    ASSERT_TRUE(server.spawn({}));
    EXPECT_EQ(server.process().wait(20000), 2);
    EXPECT_NE(server.output().find("/headless"), std::string::npos) << server.output();
}

TEST_F(Program, StartEmptiesTempAndSavesNothing) {
    // Left by a killed server: a connection's message file and transfer folder.
    testenv::makeDirs(server.tempFolder() + "/3");
    testenv::writeText(server.tempFolder() + "/3/Temp.msg", "x");
    testenv::writeText(server.tempFolder() + "/3.msg", "x");
    // Mail shared, but there is no mail service profile: only computed, never written back.
    _DUVA_SERVER_CONFIG config = serverConfig();
    config.shareMail = 1;
    config.reserved = 7;
    server.writeConfig(config);
    const auto before = testenv::readBytes(server.configFile());
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    EXPECT_TRUE(testenv::namesIn(server.tempFolder()).empty());
    EXPECT_EQ(server.stop(), 0);
    EXPECT_EQ(testenv::readBytes(server.configFile()), before);
}

// Another program on the port: said once whichever halves it holds; without the TCP half
// nothing would serve and the program ends with 1, without only the UDP half it serves clients
// that name it, undiscovered.
TEST_F(Program, ATakenPortIsSaidOnceAndEndsTheProgramWhenNothingWouldServe) {
    const std::string said = "The port " + std::to_string(port) + " is occupied by other applications";
    auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    platform::net::UdpSocket udp;
    ASSERT_EQ(udp.open(), 0);
    ASSERT_EQ(udp.bind(INADDR_LOOPBACK, port), 0);
    server.writeConfig(serverConfig());
    {
        const nettest::Listener tcp(INADDR_LOOPBACK, port);
        ASSERT_TRUE(tcp.valid());
        ASSERT_TRUE(server.spawn());
        EXPECT_EQ(server.process().wait(20000), 1);
        EXPECT_EQ(count(server.output(), said), 1u) << server.output();
    }
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    auto c = client();
    for (int i = 0; i < 500 && count(server.output(), said) < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(count(server.output(), said), 2u) << server.output();
    EXPECT_TRUE(server.running());
}

TEST_F(Program, AFirewallThatKeepsItsPortClosedIsSaidAndTheServerServesAllTheSame) {
    testenv::PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon cannot run here";
    // firewalld on the bus the server takes for the system bus: TCP open, UDP (discovery) not.
    testenv::FakeFirewalld firewalld(bus, {"default=public", "port=public:" + std::to_string(port) + "/tcp"});
    ASSERT_TRUE(firewalld.started());
    server.extraEnvironment["DBUS_SYSTEM_BUS_ADDRESS"] = bus.address();
    startServer();
    EXPECT_NE(server.output().find("The firewall (firewalld) does not let other computers reach this server's port"),
              std::string::npos)
        << server.output();
    auto c = client();  // the start went on
}

TEST_F(Program, AnOpenPortOrNoFirewallIsNotMentioned) {
    testenv::PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon cannot run here";
    testenv::FakeFirewalld firewalld(
        bus, {"active=home", "port=home:" + std::to_string(port) + "/tcp", "port=home:" + std::to_string(port) + "/udp"});
    ASSERT_TRUE(firewalld.started());
    server.extraEnvironment["DBUS_SYSTEM_BUS_ADDRESS"] = bus.address();
    startServer();
    EXPECT_EQ(server.output().find("firewall"), std::string::npos) << server.output();
    server.stop();
    server.extraEnvironment.erase("DBUS_SYSTEM_BUS_ADDRESS");  // no bus at all
    startServer();
    EXPECT_EQ(server.output().find("firewall"), std::string::npos) << server.output();
}

TEST_F(Program, LogsItsStartConnectionsAndHandshakesButNeverTheGuid) {
    _DUVA_SERVER_CONFIG config = serverConfig(false);
    startServer(config);
    EXPECT_NE(server.debugLog().find("Listening on port " + std::to_string(port)), std::string::npos);
    auto denied = client(0);
    LocalNames names;
    ASSERT_EQ(denied->getLocalNames(names), S_OK);
    const std::string who = "computer " + u8(names.computer) + ", user " + u8(names.user);
    EXPECT_TRUE(server.waitForLog("Handshake from 127.0.0.1: " + who + ": denied", 5000));
    EXPECT_NE(server.debugLog().find("Connection from 127.0.0.1:"), std::string::npos);
    EXPECT_NE(server.debugLog().find("Connection request of 127.0.0.1 (" + who + ") denied"), std::string::npos);
    denied.reset();

    config = serverConfig(true);
    server.writeConfig(config);
    auto accepted = client(1);
    EXPECT_TRUE(server.waitForLog("Handshake from 127.0.0.1: " + who + ": accepted", 5000));
    accepted.reset();
    EXPECT_EQ(server.stop(), 0);
    // The identity the client sent, in any of the forms a log could show it.
    const std::string log = server.debugLog();
    EXPECT_EQ(log.find(guidText(clientGuid)), std::string::npos);
    char lower[16];
    std::snprintf(lower, sizeof lower, "%08x", clientGuid.Data1);
    EXPECT_EQ(log.find(lower), std::string::npos);
}

TEST_F(Program, TrustWrittenWhileItRunsCountsAtTheNextHandshake) {
    startServer(serverConfig(false));
    auto first = client(0);
    // Denied: the connection ended, nothing more is served on it.
    FolderItemList shares;
    EXPECT_EQ(first->getSubFolders(WIRE_DATA_FILES, u"", shares), E_NET_CLOSED);
    server.writeConfig(serverConfig(true));
    auto second = client(1);
    ASSERT_EQ(second->getSubFolders(WIRE_DATA_FILES, u"", shares), S_OK);
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(u8(shares.front().name), share);
}

struct StopSignal {
    const char* name;
    int number;
};

class ProgramStop : public Program, public ::testing::WithParamInterface<StopSignal> {};

TEST_P(ProgramStop, WithTwoClientsEndsWithinTwoSecondsAndClosesBoth) {
    startServer();
    auto a = client(), b = client();
    std::atomic<int> waiting{0};
    HRESULT ra = S_OK, rb = S_OK;
    auto wait = [&](CConnectionManager& c, HRESULT& result) {
        return std::thread([&] {
            HRESULT fromServer = S_OK;
            _PACKAGE package;
            ++waiting;
            result = c.recvFromServer(10, fromServer, package);
        });
    };
    std::thread ta = wait(*a, ra), tb = wait(*b, rb);
    while (waiting < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto begin = std::chrono::steady_clock::now();
    const int status = server.stop(GetParam().number, 2000);
    const double seconds = nettest::secondsSince(begin);
    ta.join();
    tb.join();
    EXPECT_EQ(status, 0);
    EXPECT_LT(seconds, 2.0);
    // Both saw their connection end, not the wait's limit.
    EXPECT_EQ(ra, E_NET_CLOSED);
    EXPECT_EQ(rb, E_NET_CLOSED);
    EXPECT_NE(server.debugLog().find("Client Disconnected."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Server, ProgramStop,
                         ::testing::Values(StopSignal{"Sigterm", SIGTERM}, StopSignal{"Sigint", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

// A request whose path is as long as a request may carry (a mebibyte of one-letter names):
// answered at once, and a stop right after another one ends the program within seconds, in
// order.
TEST_F(Program, APathOfAMebibyteDelaysNeitherItsAnswerNorTheStop) {
    startServer();
    auto c = client();
    std::u16string path = u16(share);
    while (path.size() + 64 < (1u << 19)) path += u"/a";
    auto ask = [&] {
        return std::async(std::launch::async, [&c, path] {
            SyncItemList items;
            return c->getItemList(path, items, WIRE_DATA_FILES);
        });
    };
    auto first = ask();
    const bool answered = first.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(answered);
    std::future<HRESULT> second;
    if (answered) {
        EXPECT_EQ(first.get(), hresultFromWin32(win32::ERROR_FILENAME_EXCED_RANGE));
        second = ask();
    }
    const auto begin = std::chrono::steady_clock::now();
    const int status = server.stop(SIGTERM, 20000);
    const double seconds = nettest::secondsSince(begin);
    EXPECT_EQ(status, 0);
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(server.debugLog().find("(CStopDeadline::arm)"), std::string::npos) << "the stop did not end by itself";
}
