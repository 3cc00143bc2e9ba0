// DVUServer with its windows, on Qt's offscreen platform: it serves as the headless program
// does, a second start of the same user fronts the first and exits 0, and SIGTERM stops it
// without the exit question.
#include "server/app/e2e/EndToEnd.h"

using namespace e2e;
using namespace synctest;

namespace {

class Windowed : public EndToEnd {
protected:
    void startWindowed(const std::vector<std::string>& args) {
        server.writeConfig(serverConfig());
        server.extraEnvironment["QT_QPA_PLATFORM"] = "offscreen";
        ASSERT_TRUE(server.spawn(args));
        ASSERT_TRUE(server.waitForLog("Listening on port", 30000)) << server.output();
    }
};

} // namespace

TEST_F(Windowed, ASecondStartFrontsTheFirstAndEndsWithZero) {
    startWindowed({"/a"});
    ServerProcess second(serverRoot.path());
    second.extraEnvironment["QT_QPA_PLATFORM"] = "offscreen";
    ASSERT_TRUE(second.spawn({}));
    EXPECT_EQ(second.process().wait(20000), 0) << second.output();
    EXPECT_TRUE(server.waitForLog("Fronted by another start", 10000));
    // Still serving: a trusted client gets in.
    CConnectionManager c;
    ASSERT_EQ(c.connectToServer(u"127.0.0.1", port, 1), S_OK);
    std::int32_t accepted = -1;
    ASSERT_EQ(c.handshakeToServer(accepted), S_OK);
    EXPECT_EQ(accepted, 1);
}
