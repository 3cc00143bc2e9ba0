// A client the server does not trust: its task ends refused, the server writes nothing, and
// the client asks nothing more after the refused handshake.
#include "server/app/e2e/EndToEnd.h"

using namespace e2e;
using namespace synctest;

namespace {

class Denied : public EndToEnd {};

GUID otherGuid() {
    GUID g{};
    g.Data1 = 0x0BADF00D;
    g.Data3 = 0x4000;
    g.Data4[0] = 0x80;
    return g;
}

} // namespace

TEST_F(Denied, AnUntrustedClientsTaskEndsRefusedAndNothingElseIsServed) {
    const std::string f1 = dir("one"), f2 = share + "/two";
    writeFile(f1 + "/a.txt", "a", kNew);
    writeFile(f2 + "/b.txt", "b", kOld);
    // Another client is trusted; this one is not.
    _DUVA_SERVER_CONFIG config = serverConfig(false);
    config.trustedHosts.push_back(_DUVA_HOST_ITEM{u"127.0.0.1", u"OTHER", u"someone", otherGuid()});
    startServer(config);
    const auto configBefore = testenv::readBytes(server.configFile());
    const std::string one = describe(treeOf(f1)), two = describe(treeOf(share));

    EXPECT_EQ(sync(remoteTask(1, "denied", f1, f2, SYNC_DIRECTION_BOTH)), 0u);
    EXPECT_NE(taskLog(1).find("0x87400001"), std::string::npos) << taskLog(1);
    EXPECT_EQ(testenv::readBytes(server.configFile()), configBefore);
    EXPECT_EQ(describe(treeOf(f1)), one);
    EXPECT_EQ(describe(treeOf(share)), two);
    ASSERT_TRUE(server.waitForLog("Client Disconnected.", 5000));
    const std::string log = server.debugLog();
    EXPECT_NE(log.find(": denied"), std::string::npos) << log;
    // One handshake; whatever the client sent after it was refused, and no handler ran.
    EXPECT_EQ(log.find("Handshake from"), log.rfind("Handshake from"));
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("(CPackageHandler::handle") == std::string::npos ||
            line.find("(CPackageHandler::handleHandshakeRequest)") != std::string::npos)
            continue;
        EXPECT_NE(line.find("(CPackageHandler::handlePackage): Error Code: 87400001"), std::string::npos) << line;
    }
}
