// Discovery between two network namespaces joined by a veth pair (never on the host's
// network): CHostfinder in one finds the real DVUServer in the other, once, under the server's
// host name; on another port it finds nothing. Needs root; skipped with the reason elsewhere.
#include "server/app/e2e/EndToEnd.h"

#include <condition_variable>
#include <mutex>
#include <unistd.h>

#include "net/Hostfinder.h"
#include "support/NetNamespace.h"

using namespace e2e;
using namespace synctest;

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new LockFolderEnvironment);

struct Found {
    std::u16string ip, name;
    friend bool operator==(const Found&, const Found&) = default;
};

class Collector final : public IFoundHostSink {
public:
    HRESULT addFoundHost(std::u16string ip, std::u16string hostName) override {
        std::lock_guard<std::mutex> lock(mutex_);
        found_.push_back({std::move(ip), std::move(hostName)});
        changed_.notify_all();
        return S_OK;
    }
    // What was reported once `count` reports came or `ms` passed.
    std::vector<Found> waitFor(std::size_t count, int ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return found_.size() >= count; });
        return found_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Found> found_;
};

class Discovery : public EndToEnd {
protected:
    nettest::VethPair veth;
    std::string why;
    bool ready = false;

    void SetUp() override {
        EndToEnd::SetUp();
        ready = veth.create(why) && veth.addAddress('a', "10.81.0.1/24") == 0 && veth.addAddress('b', "10.81.0.2/24") == 0;
        if (!ready && why.empty()) why = "could not give the veth ends their addresses";
        server.listenOnEveryAddress();
    }
};

std::u16string hostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return u16(name);
}

} // namespace

TEST_F(Discovery, TheServerInTheOtherNamespaceIsFoundOnceUnderItsHostName) {
    if (!ready) GTEST_SKIP() << "no network namespaces: " << why;
    server.writeConfig(serverConfig());
    std::string failed;
    ASSERT_TRUE(server.start(failed, {nettest::ipTool(), "netns", "exec", veth.ns('b')})) << failed;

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
    EXPECT_EQ(found, (std::vector<Found>{{u"10.81.0.2", hostName()}}));
    EXPECT_TRUE(wrongPort.empty());
    EXPECT_TRUE(server.waitForLog("from 10.81.0.1(", 1000)) << "the server logs who asked";
}
