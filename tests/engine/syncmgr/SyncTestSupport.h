#pragma once
// The pieces of the sync-manager tests: a temporary home with the English UI strings, windows
// on the test thread that record what the run posts and answer its questions from a script,
// a scripted message box, a data access with hooks over the real one, and file helpers.
//
// The test thread plays the window thread: it starts runs, pumps its messages and answers
// questions, which the workers hand to it as the real windows do.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/records/TaskData.h"
#include "dataio/DataIO.h"
#include "dataio/Dorvik.h"
#include "engine/interfaces/Interface.h"
#include "engine/interfaces/InterfaceItemDlg.h"
#include "engine/interfaces/SyncMessages.h"
#include "engine/interfaces/SyncNotifyQueue.h"
#include "engine/operators/DataAccessFactory.h"
#include "engine/restore/RestorePoint.h"
#include "engine/synclog/SyncLog.h"
#include "engine/syncmgr/SyncManager.h"
#include "engine/uistrings/IniFileMgr.h"
#include "engine/uistrings/UiStartup.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
#include "platform/text/Utf.h"
#include "platform/window/PromptService.h"
#include "platform/window/Window.h"
#include "support/TestEnv.h"
#include "support/TestText.h"

namespace synctest {

using platform::window::Message;
using platform::window::WindowHandle;

using testenv::u16;
using testenv::u8;

// A posted message, as a window handled it.
struct Event {
    std::string window;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// Every message any test window handled, in the order handled (all on the test thread).
class Journal {
public:
    void add(Event e) { events_.push_back(std::move(e)); }
    const std::vector<Event>& events() const { return events_; }
    std::vector<Event> of(const std::string& window) const {
        std::vector<Event> out;
        for (const Event& e : events_)
            if (e.window == window) out.push_back(e);
        return out;
    }
    std::vector<std::uint32_t> messagesOf(const std::string& window) const {
        std::vector<std::uint32_t> out;
        for (const Event& e : of(window)) out.push_back(e.message);
        return out;
    }
    bool saw(const std::string& window, std::uint32_t message) const {
        for (const Event& e : events_)
            if (e.window == window && e.message == message) return true;
        return false;
    }
    void clear() { events_.clear(); }

private:
    std::vector<Event> events_;
};

// Posted by a test window (from the worker) just before a question reaches the test thread.
constexpr std::uint32_t kQuestionComing = platform::window::WM_USER + 1;

struct Answer {
    std::int32_t choice = 0;
    std::int32_t doForAll = 0;
};

// A window that takes part in a run: main, preview, restore or extract window.
class TestWindow : public CInterface {
public:
    TestWindow(std::string name, Journal& journal)
        : name_(std::move(name)), journal_(journal),
          window_([this](const Message& m) {
              journal_.add(Event{name_, m.message, m.wParam, m.lParam});
              if (m.message == WM_SYNC_PREVIEW_PROGRESS) {
                  _DUVA_PAIR_PROGRESS p;
                  if (CSyncNotifyQueue::getInstance()->popPairProgress(p)) progress.push_back(p);
              }
              if (onMessage) onMessage(m);
              return std::intptr_t{0};
          }) {}

    std::deque<Answer> deleteAnswers;     // when empty: skip
    std::deque<Answer> overwriteAnswers;
    std::vector<_DUVA_DELETE_CONFLICT> deleteQuestions;
    std::vector<_DUVA_OVERWRITE_CONFLICT> overwriteQuestions;
    std::vector<_DUVA_PAIR_PROGRESS> progress;
    std::function<void(const Message&)> onMessage;
    // Runs on the test thread inside a question, before it is answered.
    std::function<void()> duringQuestion;

    WindowHandle getWindowHandle() override { return window_.handle(); }
    HRESULT confirmDelete(_DUVA_DELETE_CONFLICT* q) override { return askDelete(q); }
    HRESULT confirmPreviewDelete(_DUVA_DELETE_CONFLICT* q) override { return askDelete(q); }
    HRESULT confirmOverwrite(_DUVA_OVERWRITE_CONFLICT* q) override { return askOverwrite(q); }
    HRESULT confirmPreviewOverwrite(_DUVA_OVERWRITE_CONFLICT* q) override { return askOverwrite(q); }

private:
    // Like a dialog: shown on the window's thread while the worker waits for the answer.
    template <class Q, class Store>
    HRESULT ask(Q* q, std::deque<Answer>& answers, Store& store) {
        platform::window::postMessage(window_.handle(), kQuestionComing, 0, 0);
        platform::window::callOnWindowThread(window_.handle(), [&] {
            if (duringQuestion) duringQuestion();
            store.push_back(*q);
            if (!answers.empty()) {
                q->choice = answers.front().choice;
                q->doForAll = answers.front().doForAll;
                answers.pop_front();
            }
        });
        return S_OK;
    }
    HRESULT askDelete(_DUVA_DELETE_CONFLICT* q) { return ask(q, deleteAnswers, deleteQuestions); }
    HRESULT askOverwrite(_DUVA_OVERWRITE_CONFLICT* q) { return ask(q, overwriteAnswers, overwriteQuestions); }

    std::string name_;
    Journal& journal_;
    platform::window::ScopedWindow window_;
};

// A task row: takes its result from the notify queue when its task finished.
class TestRow : public CInterfaceItemDlg {
public:
    TestRow(std::string name, Journal& journal)
        : name_(std::move(name)), journal_(journal), window_([this](const Message& m) {
              journal_.add(Event{name_, m.message, m.wParam, m.lParam});
              if (m.message == WM_SYNC_TASK_FINISHED) {
                  _DUVA_TASK_RESULT r;
                  if (CSyncNotifyQueue::getInstance()->popTaskResult(r)) results.push_back(r);
              }
              return std::intptr_t{0};
          }) {}

    std::vector<_DUVA_TASK_RESULT> results;

    void startTaskProgress() override {}
    void updateTaskProgress(std::int32_t, std::uint32_t) override {}
    void finishTaskProgress(std::int64_t, std::uint32_t) override {}
    WindowHandle getWindowHandle() override { return window_.handle(); }

    std::vector<std::uintptr_t> progress() const {
        std::vector<std::uintptr_t> out;
        for (const Event& e : journal_.of(name_))
            if (e.message == WM_SYNC_TASK_PROGRESS) out.push_back(e.wParam);
        return out;
    }

private:
    std::string name_;
    Journal& journal_;
    platform::window::ScopedWindow window_;
};

// Runs the test thread's messages until `done` holds after a dispatch.
inline void pumpUntil(const std::function<bool()>& done) {
    Message msg;
    while (!done() && platform::window::getMessage(msg)) platform::window::dispatchMessage(msg);
}

// Message boxes answered from a script (IDNO when it runs out), installed for the scope.
class ScriptedPrompt : public platform::window::IPromptService {
public:
    ScriptedPrompt() { platform::window::setPromptService(this); }
    ~ScriptedPrompt() override { platform::window::setPromptService(nullptr); }
    std::deque<int> answers;
    std::vector<std::u16string> asked;
    std::vector<WindowHandle> owners;
    int messageBox(WindowHandle owner, std::u16string_view text, std::u16string_view, std::uint32_t) override {
        asked.emplace_back(text);
        owners.push_back(owner);
        if (answers.empty()) return platform::window::IDNO;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
};

// The real file access with hooks in front of some calls. A hook that returns a code other
// than S_FALSE answers the call instead of the real access. Paths in the remote form of
// `remotePrefix` ("\\\\pc2\\") are served from this PC's folder after the prefix, as a
// sharing server would serve them.
class HookedDataIO : public CDataIO {
public:
    explicit HookedDataIO(std::unique_ptr<CDataIO> inner) : inner_(std::move(inner)) {}

    std::function<HRESULT(const std::u16string& path)> beforeList;
    std::function<HRESULT(const _DUVA_SYNC_ITEM& item)> beforeBackup;
    std::function<HRESULT(const _DUVA_SYNC_ITEM& target)> beforeCopy;
    std::function<void(const CopyPlan& copies)> onPrepare;
    std::function<void()> onCancelEnum;
    std::u16string remotePrefix;
    // "+path" locked, "-path" unlocked, "=path" the run's listing of it taken before (listedBefore)
    std::vector<std::u16string>* shareLog = nullptr;

    HRESULT getItemList(std::u16string path, SyncItemList& items) override {
        if (beforeList) {
            HRESULT hr = beforeList(path);
            if (hr != S_FALSE) return hr;
        }
        return inner_->getItemList(local(path), items);
    }
    HRESULT copyItem(const _DUVA_SYNC_ITEM& s, _DUVA_SYNC_ITEM& t, std::int32_t r) override {
        if (beforeCopy) {
            HRESULT hr = beforeCopy(t);
            if (hr != S_FALSE) return hr;
        }
        _DUVA_SYNC_ITEM target = local(t);
        return inner_->copyItem(local(s), target, r);
    }
    void prepareCopies(const CopyPlan& copies) override {
        if (onPrepare) onPrepare(copies);
        // The inner access reads the items during the call only.
        std::vector<_DUVA_SYNC_ITEM> items;
        items.reserve(copies.size() * 2);
        for (const auto& [source, target] : copies) {
            items.push_back(local(*source));
            items.push_back(local(*target));
        }
        CopyPlan here;
        for (std::size_t i = 0; i < items.size(); i += 2) here.emplace_back(&items[i], &items[i + 1]);
        inner_->prepareCopies(here);
    }
    void dropPreparedCopies() override { inner_->dropPreparedCopies(); }
    void setFileAttributesNeeded(bool needed) override { inner_->setFileAttributesNeeded(needed); }
    HRESULT deleteItem(const _DUVA_SYNC_ITEM& item) override { return inner_->deleteItem(local(item)); }
    HRESULT backupItem(const _DUVA_SYNC_ITEM& item, std::u16string name, _DUVA_BACKUP_INFO& info,
                       std::int32_t onServer) override {
        if (beforeBackup) {
            HRESULT hr = beforeBackup(item);
            if (hr != S_FALSE) return hr;
        }
        return inner_->backupItem(local(item), name, info, onServer);
    }
    HRESULT createFolder(const _DUVA_SYNC_ITEM& item) override { return inner_->createFolder(local(item)); }
    HRESULT createFolderFrom(const _DUVA_SYNC_ITEM& source, const _DUVA_SYNC_ITEM& target) override {
        return inner_->createFolderFrom(local(source), local(target));
    }
    void setSourceOnlyFolders(const std::vector<std::u16string>& folders) override {
        std::vector<std::u16string> here;
        for (const std::u16string& f : folders) here.push_back(local(f));
        inner_->setSourceOnlyFolders(here);
    }
    HRESULT deleteFolder(const _DUVA_SYNC_ITEM& item) override { return inner_->deleteFolder(local(item)); }
    HRESULT cancelCopy() override { return inner_->cancelCopy(); }
    HRESULT cancelEnum() override {
        if (onCancelEnum) onCancelEnum();
        return inner_->cancelEnum();
    }
    HRESULT checkFolderExist(std::u16string path, std::int32_t& exists) override {
        return inner_->checkFolderExist(local(path), exists);
    }
    HRESULT setWorkFolders(const std::vector<std::u16string>& folders) override {
        std::vector<std::u16string> here;
        for (const std::u16string& f : folders) here.push_back(local(f));
        return inner_->setWorkFolders(here);
    }
    HRESULT lockShareFolder(std::u16string path) override {
        if (shareLog) shareLog->push_back(u"+" + path);
        return S_OK;
    }
    HRESULT unlockShareFolder(std::u16string path) override {
        if (shareLog) shareLog->push_back(u"-" + path);
        return S_OK;
    }
    void listedBefore(std::u16string path) override {
        if (shareLog) shareLog->push_back(u"=" + path);
    }

private:
    std::u16string local(const std::u16string& path) const {
        if (!remotePrefix.empty() && path.rfind(remotePrefix, 0) == 0) return path.substr(remotePrefix.size());
        return path;
    }
    _DUVA_SYNC_ITEM local(const _DUVA_SYNC_ITEM& item) const {
        _DUVA_SYNC_ITEM copy = item;
        copy.fullPath = local(item.fullPath);
        return copy;
    }

    std::unique_ptr<CDataIO> inner_;
};

// A sharing server connection that records what it was asked.
class FakeConnection : public ISyncConnection {
public:
    struct Log {
        std::vector<std::u16string> connects;
        int handshakes = 0;
        int closes = 0;
        std::int32_t accept = 1;
        std::uint64_t restoreBytes = 0;           // this client's bytes in the server's store
        std::vector<std::u16string> folders;      // restore folders made on the server
    };
    explicit FakeConnection(std::shared_ptr<Log> log) : log_(std::move(log)) {}

    HRESULT connectToServer(const std::u16string& host, std::uint16_t, bool) override {
        log_->connects.push_back(host);
        return S_OK;
    }
    HRESULT handshakeToServer(std::int32_t& accepted) override {
        ++log_->handshakes;
        accepted = log_->accept;
        return S_OK;
    }
    std::uint16_t getClientPort() override { return 7001; }
    HRESULT getRestoreSize(std::uint64_t& bytes) override {
        bytes = log_->restoreBytes;
        return S_OK;
    }
    void closeClientSocket() override { ++log_->closes; }
    CConnectionManager* dataAccessConnection() override { return nullptr; }
    HRESULT getRestoreRoot(std::u16string& path) override {
        path = u"/srv/RestorePoint/client";
        return S_OK;
    }
    HRESULT createFolder(const _DUVA_SYNC_ITEM& item, std::int32_t) override {
        log_->folders.push_back(item.fullPath);
        return S_OK;
    }
    HRESULT deleteRecusiveFileFolder(const std::u16string&) override { return E_NOTIMPL; }
    HRESULT addRestoreSize(std::uint64_t, std::int32_t) override { return S_OK; }
    HRESULT checkRestorePointExist(const std::u16string&, std::int32_t&) override { return E_NOTIMPL; }
    // No point folders there.
    HRESULT getSubFolders(const std::u16string&, std::vector<std::u16string>&) override { return S_OK; }

private:
    std::shared_ptr<Log> log_;
};

// Hands every operator a hooked real file access, prepared by `prepare`.
class HookedFactory : public IDataAccessFactory {
public:
    std::function<void(HookedDataIO&)> prepare;
    std::u16string remotePrefix;
    std::vector<std::u16string> shareLog;
    HRESULT createFileAccess(std::uint32_t, CConnectionManager*, std::unique_ptr<CDataIO>& out) override {
        auto hooked = std::make_unique<HookedDataIO>(std::make_unique<CDorvik>(
            RestoreRoots{&CRestorePoint::getRestoreRoot, &CRestorePoint::getSrvRestoreRoot}));
        hooked->remotePrefix = remotePrefix;
        hooked->shareLog = &shareLog;
        if (prepare) prepare(*hooked);
        out = std::move(hooked);
        return S_OK;
    }
};

// 100-ns ticks of a whole second since 1970.
inline std::uint64_t ticksOf(std::int64_t unixSeconds) {
    return kFileTimeUnixEpoch + static_cast<std::uint64_t>(unixSeconds) * 10000000ull;
}
constexpr std::int64_t kOld = 1600000000;
constexpr std::int64_t kNew = 1700000000;

inline void writeFile(const std::string& path, const std::string& text, std::int64_t mtime = kOld) {
    testenv::makeDirs(path.substr(0, path.rfind('/')));
    testenv::writeText(path, text);
    ASSERT_EQ(platform::fs::setLastWriteTime(u16(path), ticksOf(mtime)), S_OK);
}
inline std::uint64_t mtimeTicks(const std::string& path) {
    platform::fs::FileInfo info;
    EXPECT_EQ(platform::fs::getInfo(u16(path), info), S_OK) << path;
    return info.lastWriteTime;
}

inline _DUVA_TASK_DATA makeTask(std::uint32_t no, const std::string& name, const std::string& f1, const std::string& f2,
                                CInterfaceItemDlg* row) {
    _DUVA_TASK_DATA t;
    t.taskNo = no;
    t.taskName = u16(name);
    t.folder1 = u16(f1);
    t.folder2 = u16(f2);
    t.direction = SYNC_DIRECTION_1_TO_2;
    t.dataType = DATA_TYPE_FILE;
    t.transferType = TRANSFER_TYPE_LOCAL;
    t.enabled = 1;
    t.useDefaultActions = 1;
    t.deleteRedundant = 1;
    t.overwriteNewer = 1;
    t.rowLink = row;
    t.rowWindow = row ? row->getWindowHandle() : platform::window::WindowHandle{};
    return t;
}

// The registry lock is opened once per process, in a runtime folder that outlives the tests'
// homes. A child process of a test uses its parent's folders instead.
class LockFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (std::getenv("SYNCTEST_CHILD")) return;
        testenv::ScopedEnv env(std::map<std::string, std::optional<std::string>>{{"XDG_RUNTIME_DIR", dir_.path()}});
        ASSERT_EQ(CRestorePoint::createRegistryMutex(), S_OK);
    }

private:
    testenv::TempDir dir_;
};

// Once per test program, whichever of its files include this.
inline ::testing::Environment* const kLockFolderEnvironment =
    ::testing::AddGlobalTestEnvironment(new LockFolderEnvironment);

// A home of its own with the English UI-string file, and the test thread's windows.
class SyncFixture : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    testenv::ScopedEnv env{std::map<std::string, std::optional<std::string>>{{"TZ", "UTC"}, {"LC_ALL", "C"}}};
    testenv::TempDir program;
    testenv::TempDir data;
    CIniFileMgr* ini = CIniFileMgr::getInstance();
    std::u16string savedFolder = ini->programFolder();
    LANGID savedLanguage = ini->language();
    Journal journal;
    TestWindow main{"main", journal};
    HookedFactory factory;

    void SetUp() override {
        ::tzset();
        ini->setProgramFolder(u16(program.path()));
        ini->setLanguage(kLangEnglishUS);
        ASSERT_EQ(initUIStringTable(false, u""), S_OK);
        CRestorePoint::setLimitSize(1024);
        CRestorePoint::setCurrentSize(0);
    }
    void TearDown() override {
        ini->setProgramFolder(savedFolder);
        ini->setLanguage(savedLanguage);
    }

    SyncManagerSeams seams() {
        SyncManagerSeams s;
        s.operators.dataAccess = &factory;
        return s;
    }
    std::string dir(const std::string& rel) const { return data / rel; }
    // The task's log, without its byte-order mark.
    std::string taskLog(std::uint32_t no) const {
        char name[64];
        std::snprintf(name, sizeof name, "/Logs/%04u/DuvaLog_%04u.log", no, no);
        std::string all = testenv::readText(home.dataHome() + "/BRIMVALE/Duvanel/2.0" + name);
        return all.size() >= 3 ? all.substr(3) : all;
    }
};

// The fixture with a sync manager that runs on the test thread's windows.
class ManagerFixture : public SyncFixture {
protected:
    std::unique_ptr<CSyncManager> mgr;

    void SetUp() override {
        SyncFixture::SetUp();
        mgr = std::make_unique<CSyncManager>(seams());
        ASSERT_EQ(mgr->initialize(&main), S_OK);
    }
    void TearDown() override {
        mgr.reset();
        SyncFixture::TearDown();
    }
    // Runs the tasks to their end, pumping the test thread's messages.
    void syncAll(const std::vector<_DUVA_TASK_DATA>& tasks) {
        journal.clear();
        ASSERT_EQ(mgr->startSync(tasks, 0), S_OK);
        pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
    }
};

} // namespace synctest
