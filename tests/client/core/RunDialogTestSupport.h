#pragma once
// Pieces of the run dialogs' tests: an engine on a home of its own, a window of the product that
// hands its messages to a dialog's logic, a bounded wait that serves the test thread's messages,
// the engine's pairs by name, and restore points made by real runs.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/core/IDialogFactory.h"
#include "client/core/IRestoreDialog.h"
#include "client/core/ITaskDialog.h"
#include "client/core/TaskRow.h"
#include "client/core/UIManager.h"
#include "engine/syncmgr/RunValues.h"
#include "engine/syncmgr/SyncTestSupport.h"
#include "platform/sync/ManualResetEvent.h"
#include "platform/text/DateText.h"
#include "platform/text/Format.h"
#include "support/RestorePointFiles.h"
#include "support/WindowedTaskRow.h"

namespace rundlgtest {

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

// The engine's pair (a file's or a folder's) whose source or target carries that name, depth first.
inline const _DUVA_SYNC_PAIR* findPairNamed(const SyncPairList& pairs, const std::u16string& name) {
    for (const _DUVA_SYNC_PAIR& p : pairs) {
        if (p.source.name == name || p.target.name == name) return &p;
        if (const _DUVA_SYNC_PAIR* inner = findPairNamed(p.children, name)) return inner;
    }
    return nullptr;
}
inline const _DUVA_SYNC_PAIR* findPairNamed(const TaskContextList& contexts, const std::u16string& name) {
    for (const _DUVA_TASK_CONTEXT& c : contexts)
        if (const _DUVA_SYNC_PAIR* p = findPairNamed(c.pairs, name)) return p;
    return nullptr;
}

// The UI manager's dialogs where a test opens its windows itself: none.
class NoDialogs : public IDialogFactory {
public:
    std::unique_ptr<ITaskDialog> createTaskDialog() override { return nullptr; }
    std::unique_ptr<IRestoreDialog> createRestoreDialog() override { return nullptr; }
};

// A task row of the main window, as the engine's runs and the UI manager's entries need one:
// what the engine posts to it goes into the journal.
class EntryRow : public testenv::WindowedTaskRow {
public:
    EntryRow(std::string name, synctest::Journal& journal)
        : WindowedTaskRow([name = std::move(name), &journal](const platform::window::Message& m) {
              journal.add(synctest::Event{name, m.message, m.wParam, m.lParam});
          }) {}
};

// A home with the English texts and the main window's UI manager on it, whose engine reaches
// the files through the hooked access (`factory`). A worker a failed test left held is let go
// before the engine ends, and so is a run held by `startHeldRun`.
class EngineFixture : public synctest::SyncFixture {
protected:
    NoDialogs noDialogs;
    std::unique_ptr<CUIManager> ui;
    CSyncManager* mgr = nullptr;
    EntryRow row{"row", journal};

    // The window the engine is initialised with, and the dialogs the UI manager opens.
    virtual CInterface* mainWindow() { return &main; }
    virtual IDialogFactory& dialogs() { return noDialogs; }
    void SetUp() override {
        SyncFixture::SetUp();
        UIManagerSeams s;
        s.sync = seams();
        ui = std::make_unique<CUIManager>(dialogs(), std::move(s));
        ASSERT_EQ(ui->initializeInterface(mainWindow()), S_OK);
        mgr = &ui->syncManager();
    }
    void TearDown() override {
        if (auto ev = pauseEvent()) ev->set();
        heldRunRelease_.set();
        mgr = nullptr;
        ui.reset();
        SyncFixture::TearDown();
    }
    // Starts a sync of another task ("other", folders o1 and o2) and returns once it is held in
    // its listing, so the engine stays busy until `releaseHeldRun`. The folders are made first:
    // a run with a missing folder ends before it lists anything, and with it the busy engine.
    void startHeldRun(std::uint32_t taskNo) {
        testenv::makeDirs(dir("o1"));
        testenv::makeDirs(dir("o2"));
        factory.prepare = [this](synctest::HookedDataIO& io) {
            io.beforeList = [this](const std::u16string&) {
                heldRunListing_.set();
                heldRunRelease_.wait();
                return S_FALSE;
            };
        };
        ASSERT_EQ(mgr->startSync({synctest::makeTask(taskNo, "other", dir("o1"), dir("o2"), &row)}, 0), S_OK);
        ASSERT_TRUE(heldRunListing_.waitFor(20s)) << "the other run never reached its listing";
    }
    void releaseHeldRun() { heldRunRelease_.set(); }

    // The main window's entries of task records (their rows included).
    static std::vector<_UI_TASK_ENTRY> entriesOf(const std::vector<_DUVA_TASK_DATA>& tasks) {
        std::vector<_UI_TASK_ENTRY> entries(tasks.size());
        for (std::size_t i = 0; i < tasks.size(); ++i) CUIManager::taskDataToEntry(tasks[i], entries[i]);
        return entries;
    }

private:
    platform::sync::ManualResetEvent heldRunListing_{false};
    platform::sync::ManualResetEvent heldRunRelease_{false};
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

} // namespace rundlgtest
