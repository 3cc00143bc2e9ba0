#pragma once
// Pieces of the client window tests: a window of the product that hands its messages to a
// dialog's logic, message boxes answered from a script, a bounded wait that serves the test
// thread's messages, and the engine's pairs by name.
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/syncmgr/RunValues.h"
#include "engine/syncmgr/SyncTestSupport.h"
#include "platform/text/DateText.h"
#include "platform/text/Format.h"
#include "support/RestorePointFiles.h"

namespace clienttest {

using namespace std::chrono_literals;

// Serves the test thread's messages until `done` holds; false when `timeout` passed first.
inline bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    platform::window::Message msg;
    for (;;) {
        while (platform::window::peekMessage(msg)) platform::window::dispatchMessage(msg);
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
}

// A window of the product whose messages go to a handler (a dialog's logic).
class ForwardingWindow {
public:
    explicit ForwardingWindow(std::function<void(const platform::window::Message&)> handler)
        : window_([this](const platform::window::Message& m) {
              messages.push_back(m.message);
              received.push_back(m);
              if (handler_) handler_(m);
              return std::intptr_t{0};
          }),
          handler_(std::move(handler)) {}
    platform::window::WindowHandle handle() const { return window_.handle(); }
    std::vector<std::uint32_t> messages;
    std::vector<platform::window::Message> received;
    // The wParams of the messages of one number, in the order handled.
    std::vector<std::uintptr_t> wParamsOf(std::uint32_t message) const {
        std::vector<std::uintptr_t> out;
        for (const platform::window::Message& m : received)
            if (m.message == message) out.push_back(m.wParam);
        return out;
    }

private:
    platform::window::ScopedWindow window_;
    std::function<void(const platform::window::Message&)> handler_;
};

// Message boxes answered from a script (IDYES, then IDNO when it runs out), for the scope;
// the service installed before comes back afterwards.
class ScopedPrompt : public platform::window::IPromptService {
public:
    ScopedPrompt() : saved_(platform::window::promptService()) { platform::window::setPromptService(this); }
    ~ScopedPrompt() override { platform::window::setPromptService(saved_); }
    int messageBox(platform::window::WindowHandle owner, std::u16string_view text, std::u16string_view,
                   std::uint32_t) override {
        asked.emplace_back(text);
        owners.push_back(owner);
        if (onAsk) onAsk();
        if (answers.empty()) return platform::window::IDNO;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<int> answers;
    std::vector<std::u16string> asked;
    std::vector<platform::window::WindowHandle> owners;
    // Runs inside each box, before it is answered.
    std::function<void()> onAsk;

private:
    platform::window::IPromptService* saved_;
};

// The engine's pair of a run whose source or target carries that name, depth first.
inline const _DUVA_SYNC_PAIR* findPairNamed(const SyncPairList& pairs, const std::u16string& name) {
    for (const _DUVA_SYNC_PAIR& p : pairs) {
        if (p.folder == 0 && (p.source.name == name || p.target.name == name)) return &p;
        if (const _DUVA_SYNC_PAIR* inner = findPairNamed(p.children, name)) return inner;
    }
    return nullptr;
}
inline const _DUVA_SYNC_PAIR* findPairNamed(const TaskContextList& contexts, const std::u16string& name) {
    for (const _DUVA_TASK_CONTEXT& c : contexts)
        if (const _DUVA_SYNC_PAIR* p = findPairNamed(c.pairs, name)) return p;
    return nullptr;
}

// A home with the English texts and an engine on it whose runs reach the files through the
// hooked access (`factory`). A worker a failed test left held is let go before the engine ends.
class EngineFixture : public synctest::SyncFixture {
protected:
    std::unique_ptr<CSyncManager> mgr;
    synctest::TestRow row{"row", journal};

    // The window the engine is initialised with.
    virtual CInterface* mainWindow() { return &main; }
    void SetUp() override {
        SyncFixture::SetUp();
        mgr = std::make_unique<CSyncManager>(seams());
        ASSERT_EQ(mgr->initialize(mainWindow()), S_OK);
    }
    void TearDown() override {
        if (auto ev = pauseEvent()) ev->set();
        mgr.reset();
        SyncFixture::TearDown();
    }
};

// Restore points made by real runs of one task: each run's new description, and its creation
// time set afterwards so that the points lie apart (or together) as a test needs.
class PointMaker {
public:
    PointMaker(CSyncManager& engine, synctest::Journal& journal) : engine_(engine), journal_(journal) {}

    // Runs the task once (it keeps restore points); the description its run left.
    std::string run(const _DUVA_TASK_DATA& task) {
        const std::vector<std::string> before = descriptions(task.taskNo);
        journal_.clear();
        EXPECT_EQ(engine_.startSync({task}, 0), S_OK);
        EXPECT_TRUE(serveUntil([&] { return journal_.saw("main", WM_SYNC_RUN_FINISHED); }));
        for (const std::string& d : descriptions(task.taskNo))
            if (std::find(before.begin(), before.end(), d) == before.end()) return d;
        ADD_FAILURE() << "the run left no restore point";
        return {};
    }
    static std::vector<std::string> descriptions(std::uint32_t taskNo) {
        std::u16string root;
        EXPECT_EQ(CRestorePoint::getRestoreRoot(root), S_OK);
        return testenv::descriptionFiles(synctest::u8(root) + "/" + synctest::u8(platform::format(u"%04d", taskNo)));
    }
    static void setCreationTime(const std::string& description, std::int64_t seconds) {
        ASSERT_TRUE(testenv::setDescriptionTime(description, seconds)) << description;
    }

private:
    CSyncManager& engine_;
    synctest::Journal& journal_;
};

} // namespace clienttest
