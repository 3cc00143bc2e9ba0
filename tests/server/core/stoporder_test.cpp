// The server's stop order: every question still open ends denied while discovery and the TCP
// front still run; then discovery stops, then the TCP front with every connection.
#include <gtest/gtest.h>

#include <future>

#include "server/core/ServerFixture.h"
#include "server/core/ServerUIManager.h"

using namespace servertest;

namespace {

// A prompt that holds its question and notes, when told to give up, what still ran.
class WatchingPrompt final : public IConnectPrompt {
public:
    explicit WatchingPrompt(server::CUIManager& ui) : ui_(ui) {}
    ConnectAnswer ask(const _DUVA_HOST_ITEM&, ConnectQuestion&) override {
        std::unique_lock<std::mutex> lock(mutex_);
        asked_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return cancelled_; });
        return ConnectAnswer::Deny;
    }
    void cancelAll() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!cancelled_) {
            listeningAtCancel = ui_.serverSocket().port() != 0;
            discoveryAtCancel = ui_.discovery().run != nullptr;
        }
        cancelled_ = true;
        changed_.notify_all();
    }
    bool waitAsked() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return asked_; });
    }
    bool listeningAtCancel = false;
    bool discoveryAtCancel = false;

private:
    server::CUIManager& ui_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool asked_ = false;
    bool cancelled_ = false;
};

} // namespace

TEST(StopOrder, OpenQuestionsEndDeniedBeforeDiscoveryAndTheTcpFrontStop) {
    testenv::ScopedHome home;
    nettest::FakeProbe probe;
    ServerSeams seams;
    seams.bindAddress = INADDR_LOOPBACK;
    seams.probe = &probe;
    seams.mailInstalled = [] { return false; };
    server::CUIManager ui(seams);
    // A port the system chose a moment ago, for both TCP and discovery.
    _DUVA_SERVER_CONFIG config;
    config.port = nettest::Listener().port();
    ASSERT_EQ(ui.configMgr().saveConfig(config), S_OK);
    WatchingPrompt prompt(ui);
    CNetworkHandler handler(&ui.configMgr(), &prompt);
    ASSERT_EQ(ui.initialize(&handler), S_OK);

    Client c(ui.serverSocket().port());
    auto answer = std::async(std::launch::async, [&] { return c.handshake("PCA", "ann", guidOf(1)); });
    ASSERT_TRUE(prompt.waitAsked());
    const auto begin = std::chrono::steady_clock::now();
    ui.stop();
    EXPECT_LT(nettest::secondsSince(begin), 2.0);
    EXPECT_TRUE(prompt.listeningAtCancel);
    EXPECT_TRUE(prompt.discoveryAtCancel);
    // Denied (or cut off by the stop before the answer went out).
    const int got = answer.get();
    EXPECT_TRUE(got == 0 || (got == -1 && !c.last.ok)) << got;
    EXPECT_EQ(ui.serverSocket().port(), 0);
    EXPECT_EQ(ui.discovery().run, nullptr);
}
