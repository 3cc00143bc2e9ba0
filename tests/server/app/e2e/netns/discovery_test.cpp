// Discovery between two network namespaces joined by a veth pair (never on the host's
// network): CHostfinder in one finds the real DVUServer in the other, once, under the server's
// host name; on another port it finds nothing. Needs root; skipped with the reason elsewhere.
#include "server/app/e2e/netns/NamespaceEndToEnd.h"

#include <unistd.h>

#include "net/Hostfinder.h"
#include "support/FoundHosts.h"

using namespace e2e;
using namespace synctest;

namespace {

using nettest::Found;
using Collector = nettest::FoundHostCollector;

class Discovery : public NamespaceEndToEnd {
protected:
    Discovery() : NamespaceEndToEnd("10.81.0") {}
};

std::u16string hostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return u16(name);
}

} // namespace

TEST_F(Discovery, TheServerInTheOtherNamespaceIsFoundOnceUnderItsHostName) {
    if (!ready) GTEST_SKIP() << "no network namespaces: " << why;
    startServerInNamespace();

    std::vector<Found> found, wrongPort;
    veth.run('a', [&] {
        Collector sink;
        CHostfinder finder(&sink);
        ASSERT_EQ(finder.start(port), S_OK);
        // A second report would come as soon as the first: half a second more shows there is none.
        found = sink.waitFor(1, 5000);
        found = sink.waitFor(2, 500);
        finder.stop();

        Collector none;
        CHostfinder elsewhere(&none);
        ASSERT_EQ(elsewhere.start(static_cast<std::uint16_t>(port + 1)), S_OK);
        wrongPort = none.waitFor(1, 1500);
        elsewhere.stop();
    });
    EXPECT_EQ(found, (std::vector<Found>{{u16(serverAddress()), hostName()}}));
    EXPECT_TRUE(wrongPort.empty());
    EXPECT_TRUE(server.waitForLog("from " + clientAddress() + "(", 1000)) << "the server logs who asked";
}
