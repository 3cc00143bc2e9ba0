// Previews and previewed syncs, task locks held by another process, and remote tasks over a
// fake server connection.
#include "SyncTestSupport.h"

#include <cstdio>

#include "ChildLock.h"
#include "common/ResultCodes.h"
#include "engine/syncmgr/RunValues.h"
#include "platform/window/ShareConnector.h"

using namespace synctest;

namespace {

// Whether another handle to the task's lock is open (anywhere, this process included).
bool taskLocked(const std::string& task) {
    // Opening the lock by name is the test itself: `existed` says whether some handle was there
    // before this one. Passing false asks for no ownership, so the probe doesn't take the lock
    // from its holder. The probe has to close when the call returns; left open, it would make the
    // next question about the same task answer true.
    platform::lock::NamedMutex probe;
    bool existed = false;
    EXPECT_EQ(platform::lock::NamedMutex::create(taskLockName(task), false, probe, existed), 0u);
    return existed;
}

// Builds its own manager, because the connection maker has to be in the seams before the manager
// is constructed. Tests script the fake server through `server` and read from it what the manager
// did.
class SyncManagerPreview : public SyncFixture {
protected:
    TestWindow preview{"preview", journal};
    // Shared by the connections the manager makes, so counts add up over several runs: one
    // handshake after a preview, two after the sync that follows it.
    std::shared_ptr<FakeConnection::Log> server = std::make_shared<FakeConnection::Log>();
    std::unique_ptr<CSyncManager> mgr;

    void SetUp() override {
        SyncFixture::SetUp();
        SyncManagerSeams s = seams();
        // The lambda captures a copy of the pointer and so keeps the log alive by itself, without
        // reaching back into the fixture.
        auto log = server;
        s.makeConnection = [log] { return std::make_unique<FakeConnection>(log); };
        mgr = std::make_unique<CSyncManager>(s);
        ASSERT_EQ(mgr->initialize(&main), S_OK);
    }
    void TearDown() override {
        // The manager was given &main and the base fixture's seams, so it has to go before the
        // base takes those down.
        mgr.reset();
        SyncFixture::TearDown();
    }
    // Waits for the message without clearing the journal first, so a test that previews twice has
    // to clear it in between or the second wait ends at once.
    void previewToEnd() {
        pumpUntil([&] { return journal.saw("preview", WM_SYNC_PREVIEW_FINISHED); });
    }
    // Finds a pair by its source name or by the last part of its target path; the second serves a
    // file such as z.txt that exists on the target side alone. The first match wins, so a test's
    // file names must differ. The pointer leads into the manager's own contexts and is good only
    // while they stand.
    const _DUVA_SYNC_PAIR* pairNamed(const std::string& name) {
        for (const _DUVA_TASK_CONTEXT& c : mgr->taskContexts())
            for (const _DUVA_SYNC_PAIR& p : c.pairs)
                if (p.source.name == u16(name) || p.target.fullPath.ends_with(u"/" + u16(name))) return &p;
        return nullptr;
    }
};

} // namespace

// Each task has one file to create and one to delete. With b left out, a and c make 2 creates and
// 2 deletes, so 4 pairs start out selected.
TEST_F(SyncManagerPreview, ATaskLockedElsewhereIsLeftOutAndTheOthersStayLockedUntilReleased) {
    for (const char* t : {"a", "b", "c"}) {
        writeFile(dir(std::string(t) + "s/new.txt"), "n");
        writeFile(dir(std::string(t) + "t/old.txt"), "o");
    }
    // The child keeps b's lock until the end of the test, which is why b still counts as locked
    // after the manager has released its own tasks.
    ChildLockHolder holder("b");
    TestRow ra("ra", journal), rb("rb", journal), rc("rc", journal);
    ASSERT_EQ(mgr->startPreview(&preview, {makeTask(1, "a", dir("as"), dir("at"), &ra), makeTask(2, "b", dir("bs"), dir("bt"), &rb),
                                          makeTask(3, "c", dir("cs"), dir("ct"), &rc)}),
              S_OK);
    previewToEnd();
    std::vector<std::u16string> names;
    for (const auto& c : mgr->taskContexts()) names.push_back(c.task.taskName);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"c"}));
    const _DUVA_PREVIEW_RESULT& result = CSyncNotifyQueue::getInstance()->previewResult();
    // The result points at the manager's list rather than a copy, so releasing the task list
    // empties what the result refers to.
    EXPECT_EQ(result.tasks, &mgr->taskContexts());
    EXPECT_EQ(result.success, 1);
    EXPECT_EQ(result.creates, 2u);
    EXPECT_EQ(result.deletes, 2u);
    EXPECT_EQ(runSelectedTotal().load(), 4u);
    EXPECT_TRUE(journal.of("ra").empty());  // a preview tells the rows nothing
    // The locks outlast the preview, so no other run can take these tasks between the listing and
    // a sync based on it.
    EXPECT_TRUE(taskLocked("a"));
    EXPECT_TRUE(taskLocked("c"));
    mgr->releaseTaskList();
    EXPECT_FALSE(taskLocked("a"));
    EXPECT_FALSE(taskLocked("c"));
    EXPECT_TRUE(mgr->taskContexts().empty());
    EXPECT_TRUE(taskLocked("b"));  // still the other process's
}

TEST_F(SyncManagerPreview, ASyncPassesOverALockedTaskButDoesNotReportSuccess) {
    writeFile(dir("as/f.txt"), "a");
    writeFile(dir("bs/f.txt"), "b");
    testenv::makeDirs(dir("at"));
    testenv::makeDirs(dir("bt"));
    ChildLockHolder holder("b");
    TestRow ra("ra", journal), rb("rb", journal);
    ASSERT_EQ(mgr->startSync({makeTask(1, "a", dir("as"), dir("at"), &ra), makeTask(2, "b", dir("bs"), dir("bt"), &rb)}, 0),
              S_OK);
    pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
    // One task passed over is enough to make the run's result 0, although task a was synced in
    // full. The row of b hears nothing, not even a start; the reason is found in its log.
    EXPECT_EQ(journal.of("main").back().wParam, 0u);
    EXPECT_TRUE(journal.of("rb").empty());
    EXPECT_FALSE(testenv::exists(dir("bt/f.txt")));
    EXPECT_EQ(testenv::readText(dir("at/f.txt")), "a");
    EXPECT_NE(taskLog(2).find("0x800700B7"), std::string::npos) << taskLog(2);
}

TEST_F(SyncManagerPreview, TickingChangesTheSelectedTotalOnlyWhenTheFlagChanges) {
    writeFile(dir("s/a.txt"), "a");
    writeFile(dir("s/b.txt"), "b");
    testenv::makeDirs(dir("t"));
    TestRow row("row", journal);
    ASSERT_EQ(mgr->startPreview(&preview, {makeTask(1, "p", dir("s"), dir("t"), &row)}), S_OK);
    previewToEnd();
    const _DUVA_SYNC_PAIR* b = pairNamed("b.txt");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(runSelectedTotal().load(), 2u);
    // The call returns the pair's action, whichever way the flag goes. The total runs 2, 1, 1, 2:
    // the repeated untick must not subtract a second time, or the total would drift from the
    // flags.
    EXPECT_EQ(mgr->setPairSelected(b->pairId, 0), SYNC_ACTION_CREATE);
    EXPECT_EQ(runSelectedTotal().load(), 1u);
    EXPECT_EQ(mgr->setPairSelected(b->pairId, 0), SYNC_ACTION_CREATE);
    EXPECT_EQ(runSelectedTotal().load(), 1u);
    EXPECT_EQ(mgr->setPairSelected(b->pairId, 1), SYNC_ACTION_CREATE);
    EXPECT_EQ(runSelectedTotal().load(), 2u);
    // An id that belongs to no pair gives an error code in place of an action.
    EXPECT_EQ(mgr->setPairSelected(999, 1), E_PAIR_NOT_FOUND);
    mgr->releaseTaskList();
}

TEST_F(SyncManagerPreview, APreviewedSyncCarriesOutTheTickedPairsAndReportsEachOne) {
    writeFile(dir("s/a.txt"), "a");
    writeFile(dir("s/b.txt"), "b");
    writeFile(dir("s/c.txt"), "c");
    writeFile(dir("t/z.txt"), "z");
    TestRow row("row", journal);
    _DUVA_TASK_DATA task = makeTask(1, "p", dir("s"), dir("t"), &row);
    task.useDefaultActions = 0;
    ASSERT_EQ(mgr->startPreview(&preview, {task}), S_OK);
    previewToEnd();
    // The ids are copied out now because the contexts need not survive the run, while the progress
    // reports checked below name their pairs by id.
    const std::uint32_t a = pairNamed("a.txt")->pairId, b = pairNamed("b.txt")->pairId, c = pairNamed("c.txt")->pairId,
                        z = pairNamed("z.txt")->pairId;
    ASSERT_EQ(mgr->setPairSelected(b, 0), SYNC_ACTION_CREATE);
    // One scripted reply for the one delete question this run asks, which is about z.txt.
    preview.deleteAnswers = {{1, 0}};
    ASSERT_EQ(mgr->startPreviewedSync(), S_OK);
    pumpUntil([&] { return journal.saw("preview", WM_SYNC_PREVIEWED_SYNC_FINISHED); });

    EXPECT_EQ(journal.of("preview").back().wParam, 1u);
    // The unticked pair is reported skipped; the run's progress counts the ticked ones only.
    ASSERT_EQ(preview.progress.size(), 4u);
    // Progress is in ten-thousandths of the three ticked pairs, rounded down: a gives 1/3 = 3333,
    // b leaves it at 3333, c gives 2/3 = 6666 and z gives 10000. The later fields show a create
    // for a and c, a delete for z and a skip for b.
    EXPECT_EQ(preview.progress[0], (_DUVA_PAIR_PROGRESS{a, 3333, 1, 0, 0, 0}));
    EXPECT_EQ(preview.progress[1], (_DUVA_PAIR_PROGRESS{b, 3333, 0, 0, 0, 1}));
    EXPECT_EQ(preview.progress[2], (_DUVA_PAIR_PROGRESS{c, 6666, 1, 0, 0, 0}));
    EXPECT_EQ(preview.progress[3], (_DUVA_PAIR_PROGRESS{z, 10000, 0, 1, 0, 0}));
    EXPECT_EQ(preview.deleteQuestions.size(), 1u);  // asked of the preview window
    EXPECT_TRUE(main.deleteQuestions.empty());
    EXPECT_FALSE(testenv::exists(dir("t/b.txt")));
    EXPECT_FALSE(testenv::exists(dir("t/z.txt")));
    EXPECT_EQ(journal.messagesOf("row").front(), WM_SYNC_TASK_STARTED);
    EXPECT_EQ(journal.messagesOf("row").back(), WM_SYNC_TASK_FINISHED);
    // The lock taken by the preview is given up when the previewed sync ends, without a call to
    // releaseTaskList.
    EXPECT_FALSE(taskLocked("p"));
}

TEST_F(SyncManagerPreview, ARemoteTaskWhoseServerRefusesTheHandshakeFailsVisibly) {
    testenv::makeDirs(dir("s"));
    testenv::makeDirs(dir("srv"));
    factory.remotePrefix = u"\\\\pc2\\";
    server->accept = 0;
    TestRow row("row", journal);
    _DUVA_TASK_DATA task = makeTask(1, "remote", dir("s"), "\\\\pc2\\" + dir("srv"), &row);
    task.transferType = TRANSFER_TYPE_REMOTE;
    ASSERT_EQ(mgr->startSync({task}, 0), S_OK);
    pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
    // The row gets a start and a finish with nothing between them, so a task that fails before its
    // first item still doesn't look as if it were running.
    EXPECT_EQ(journal.messagesOf("row"), (std::vector<std::uint32_t>{WM_SYNC_TASK_STARTED, WM_SYNC_TASK_FINISHED}));
    EXPECT_EQ(server->connects, (std::vector<std::u16string>{u"pc2"}));
    EXPECT_NE(taskLog(1).find("0x87400001"), std::string::npos) << taskLog(1);
    EXPECT_EQ(journal.of("main").back().wParam, 0u);
}

// The previewed sync, once it holds the share's lock, tells the data access that its pairs come
// from a listing taken before (the preview's); a sync, which lists under its own lock, does not.
TEST_F(SyncManagerPreview, ARemotePreviewedSyncShakesHandsAndLocksTheShareAsARunDoes) {
    writeFile(dir("s/a.txt"), "a");
    testenv::makeDirs(dir("srv"));
    factory.remotePrefix = u"\\\\pc2\\";
    const std::u16string share = u16("\\\\pc2\\" + dir("srv"));
    TestRow row("row", journal);
    _DUVA_TASK_DATA task = makeTask(1, "remote", dir("s"), u8(share), &row);
    task.transferType = TRANSFER_TYPE_REMOTE;
    ASSERT_EQ(mgr->startPreview(&preview, {task}), S_OK);
    previewToEnd();
    EXPECT_EQ(server->handshakes, 1);
    ASSERT_EQ(mgr->startPreviewedSync(), S_OK);
    pumpUntil([&] { return journal.saw("preview", WM_SYNC_PREVIEWED_SYNC_FINISHED); });
    EXPECT_EQ(journal.of("preview").back().wParam, 1u);
    EXPECT_EQ(server->handshakes, 2);
    // A plus is the share's lock being taken, a minus its release and an equals sign the word
    // about the earlier listing. The preview gives + and -, the previewed sync +, = and -. Unlike
    // the task's lock, the share's lock is not held between the two, so the listing may be out of
    // date by then.
    EXPECT_EQ(factory.shareLog,
              (std::vector<std::u16string>{u"+" + share, u"-" + share, u"+" + share, u"=" + share, u"-" + share}));
    EXPECT_EQ(testenv::readText(dir("srv/a.txt")), "a");

    factory.shareLog.clear();
    journal.clear();
    ASSERT_EQ(mgr->startSync({task}, 0), S_OK);
    pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
    EXPECT_EQ(factory.shareLog, (std::vector<std::u16string>{u"+" + share, u"-" + share}));
}

namespace {

// `asked` is the number of questions expected; a null `logged` means that the run must succeed and
// replace the file.
struct RemoteSpaceCase {
    const char* name;
    std::uint64_t limitMB;
    std::uint64_t serverUsedMB;
    std::size_t asked;
    const char* logged;
};

// The file to keep takes 3 MB. With 2 MB used, 5 fits under 10. With a limit of 2, the 3 MB can't
// fit even in an empty store, so nothing is asked. With 9 used, 12 exceeds 10 and the question
// comes up.
const RemoteSpaceCase kRemoteSpaceCases[] = {
    {"room on the server", 10, 2, 0, nullptr},
    {"server need above the limit", 2, 0, 0, "0x87100014"},
    {"server full, no", 10, 9, 1, "0x87100015"},
};

} // namespace

TEST_F(SyncManagerPreview, ARemoteTaskChecksTheServersRestoreStoreAgainstTheSameLimit) {
    factory.remotePrefix = u"\\\\pc2\\";
    ScriptedPrompt prompt;
    std::uint32_t no = 1;
    for (const RemoteSpaceCase& c : kRemoteSpaceCases) {
        SCOPED_TRACE(c.name);
        // New folders and a new task number for each case keep one case's log and restore points
        // out of the next.
        const std::string s = dir("s" + std::to_string(no)), srv = dir("srv" + std::to_string(no));
        writeFile(s + "/o.txt", "new", kNew);
        writeFile(srv + "/o.txt", std::string(3 * 1048576, 'o'), kOld);  // 3 MB to keep on the server
        CRestorePoint::setLimitSize(c.limitMB);
        server->restoreBytes = c.serverUsedMB * 1048576;
        prompt.asked.clear();
        TestRow row("row", journal);
        _DUVA_TASK_DATA task = makeTask(no, "remote" + std::to_string(no), s, "\\\\pc2\\" + srv, &row);
        task.transferType = TRANSFER_TYPE_REMOTE;
        task.keepRestorePoints = 1;
        // Without this the wait below would end on the previous case's finish message.
        journal.clear();
        ASSERT_EQ(mgr->startSync({task}, 0), S_OK);
        pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
        EXPECT_EQ(prompt.asked.size(), c.asked);
        EXPECT_FALSE(server->folders.empty());  // the point's server part was made first
        if (c.logged) {
            EXPECT_NE(taskLog(no).find(c.logged), std::string::npos) << taskLog(no);
            EXPECT_EQ(testenv::readText(srv + "/o.txt").size(), 3u * 1048576);
        } else {
            EXPECT_EQ(journal.of("main").back().wParam, 1u) << taskLog(no);
            EXPECT_EQ(testenv::readText(srv + "/o.txt"), "new");
        }
        ++no;
    }
}

namespace {
// Notes who asked for which connection, and by default answers as if the user had cancelled.
class RecordingConnector : public platform::window::IShareConnector {
public:
    std::vector<std::pair<WindowHandle, std::u16string>> calls;
    std::uint32_t answer = win32::ERROR_CANCELLED;
    std::uint32_t addConnection(WindowHandle owner, std::u16string_view remote) override {
        // The remote name is copied into a string, since a view need not outlive the call.
        calls.emplace_back(owner, std::u16string(remote));
        return answer;
    }
};
} // namespace

TEST_F(SyncManagerPreview, AShareThatIsNotConnectedIsConnectedOverTheMainWindowFirst) {
    testenv::makeDirs(dir("s"));
    RecordingConnector connector;
    platform::window::setShareConnector(&connector);
    TestRow row("row", journal);
    ASSERT_EQ(mgr->startSync({makeTask(1, "share", dir("s"), "\\\\nas\\backup", &row)}, 0), S_OK);
    pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
    // The connector is a local of this test, so the process-wide pointer to it must be cleared
    // before it goes out of scope.
    platform::window::setShareConnector(nullptr);
    ASSERT_EQ(connector.calls.size(), 1u);
    EXPECT_EQ(connector.calls[0].first, main.getWindowHandle());
    // The connection is made to the server part of the path, \\nas, not to \\nas\backup.
    EXPECT_EQ(connector.calls[0].second, u"\\\\nas");
    // The connector's ERROR_CANCELLED is 1223, or 0x4C7, which appears in the log as the low half
    // of the result code.
    EXPECT_NE(taskLog(1).find("0x800704C7"), std::string::npos) << taskLog(1);  // the user cancelled
    EXPECT_EQ(journal.messagesOf("row"), (std::vector<std::uint32_t>{WM_SYNC_TASK_STARTED, WM_SYNC_TASK_FINISHED}));
}

TEST_F(SyncManagerPreview, APreviewedSyncOfATaskOfAnUnknownDataTypeFailsThatTaskVisibly) {
    writeFile(dir("s/a.txt"), "a");
    testenv::makeDirs(dir("t"));
    TestRow row("row", journal);
    _DUVA_TASK_DATA task = makeTask(1, "odd", dir("s"), dir("t"), &row);
    // The preview still lists a task of this type; it is the sync that turns it down, before a
    // file is copied, and it has to free the lock all the same.
    task.dataType = 3;
    ASSERT_EQ(mgr->startPreview(&preview, {task}), S_OK);
    previewToEnd();
    ASSERT_EQ(mgr->taskContexts().size(), 1u);
    journal.clear();
    ASSERT_EQ(mgr->startPreviewedSync(), S_OK);
    pumpUntil([&] { return journal.saw("preview", WM_SYNC_PREVIEWED_SYNC_FINISHED); });
    EXPECT_EQ(journal.of("preview").back().wParam, 0u);
    EXPECT_EQ(journal.messagesOf("row"), (std::vector<std::uint32_t>{WM_SYNC_TASK_STARTED, WM_SYNC_TASK_FINISHED}));
    EXPECT_NE(taskLog(1).find("0x80004005"), std::string::npos) << taskLog(1);
    EXPECT_FALSE(testenv::exists(dir("t/a.txt")));
    EXPECT_FALSE(taskLocked("odd"));
}
