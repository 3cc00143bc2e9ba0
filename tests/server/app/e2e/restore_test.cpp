// Restore points of a remote task against the real server: the saved copies lie in the
// server's restore store under this computer and user and are counted there (request 102); a
// restore brings every item back and counts them out again; an extract copies them here.
// Another user's folder of this computer is not this client's, nor a retired client's whose
// names it declares. What a run killed while it saved copies there left goes when the task's
// points are next loaded with the server.
#include "server/app/e2e/EndToEnd.h"

#include <csignal>

#include "engine/restore/RestorePoint.h"
#include "engine/uistrings/UiStartup.h"

using namespace e2e;
using namespace synctest;

namespace {

class RestoreStore : public EndToEnd {
protected:
    synctest::ScriptedPrompt prompt;
    std::string f1, f2;
    Tree original;

    // Folder 2 on the server holds two files Folder 1 lacks and an older copy of one it has: a
    // one-way run that keeps restore points deletes two and overwrites one there.
    void SetUp() override {
        EndToEnd::SetUp();
        f1 = dir("one");
        f2 = share + "/two";
        writeFile(f1 + "/o.txt", "the new o", kNew);
        writeFile(f1 + "/same.txt", "same", kOld);
        writeFile(f2 + "/same.txt", "same", kOld);
        writeFile(f2 + "/r1.txt", "redundant one", kOld);
        writeFile(f2 + "/sub/r2.txt", "redundant two, a little longer", kOld + 5);
        writeFile(f2 + "/o.txt", "the old o", kOld + 10);
        original = treeOf(f2);
        startServer();
    }
    _DUVA_TASK_DATA task() {
        _DUVA_TASK_DATA t = remoteTask(1, "restore", f1, f2, SYNC_DIRECTION_1_TO_2);
        t.keepRestorePoints = 1;
        return t;
    }
    // This client's count in the server's restore store, asked as the engine asks it.
    std::uint64_t serverCount() {
        CConnectionManager c;
        EXPECT_EQ(c.connectToServer(u"127.0.0.1", port, 1), S_OK);
        std::int32_t accepted = 0;
        EXPECT_EQ(c.handshakeToServer(accepted), S_OK);
        EXPECT_EQ(accepted, 1);
        std::uint64_t bytes = 0xDEAD;
        EXPECT_EQ(c.getRestoreSize(bytes), S_OK);
        return bytes;
    }
    std::string clientFolderOnServer() {
        CConnectionManager c;
        LocalNames names;
        EXPECT_EQ(c.getLocalNames(names), S_OK);
        return server.restoreRoot() + "/" + u8(names.computer) + "/" + u8(names.user);
    }
    // Syncs once; the point it made.
    CRestorePoint syncWithPoint() {
        EXPECT_EQ(sync(task()), 1u) << taskLog(1);
        EXPECT_EQ(lastCompleted(), 3u);
        std::list<CRestorePoint> points;
        EXPECT_EQ(CRestorePoint::loadRestorePoint(points, 1), S_OK);
        EXPECT_EQ(points.size(), 1u);
        return points.empty() ? CRestorePoint() : points.front();
    }
};

constexpr const char* kKilledRunAsked = "KILLED-RUN-ASKED";

std::uint64_t savedBytes(const Tree& t) {
    std::uint64_t sum = 0;
    for (const auto& [name, e] : t)
        if (!e.folder) sum += e.size;
    return sum;
}

} // namespace

TEST_F(RestoreStore, ARunSavesOnTheServerAndARestoreBringsEverythingBack) {
    const CRestorePoint point = syncWithPoint();
    EXPECT_EQ(point.fileCount(), 3u);
    EXPECT_FALSE(testenv::exists(f2 + "/r1.txt"));
    EXPECT_EQ(testenv::readText(f2 + "/o.txt"), "the new o");

    // The saved copies, in this client's folder of the server's store, and counted there.
    const Tree saved = treeOf(clientFolderOnServer());
    std::vector<std::string> savedFiles;
    for (const auto& [name, e] : saved)
        if (!e.folder) savedFiles.push_back(name.substr(name.rfind('/') + 1));
    std::sort(savedFiles.begin(), savedFiles.end());
    EXPECT_EQ(savedFiles, (std::vector<std::string>{"o.txt", "r1.txt", "r2.txt"})) << describe(saved);
    const std::uint64_t bytes = savedBytes(saved);
    EXPECT_EQ(bytes, std::string("redundant one").size() + std::string("redundant two, a little longer").size() +
                         std::string("the old o").size());
    EXPECT_EQ(point.remoteBytes(), bytes);
    EXPECT_EQ(serverCount(), bytes);

    TestWindow restoreWindow{"restore", journal};
    journal.clear();
    std::list<CRestorePoint> points{point};
    ASSERT_EQ(manager().startRestore(&restoreWindow, task(), points), S_OK);
    pumpUntil([&] { return journal.saw("restore", WM_SYNC_RESTORE_FINISHED); });
    EXPECT_EQ(journal.of("restore").back().wParam, 1u) << taskLog(1);
    EXPECT_TRUE(journal.saw("restore", WM_SYNC_RESTORE_POINT_DONE));
    EXPECT_TRUE(prompt.asked.empty());
    // Contents and times as before the run.
    EXPECT_EQ(describe(treeOf(f2)), describe(original));
    // The point is gone, here and on the server, and so are its bytes.
    std::list<CRestorePoint> left;
    CRestorePoint::loadRestorePoint(left, 1);
    EXPECT_TRUE(left.empty());
    Tree after = treeOf(clientFolderOnServer());
    EXPECT_EQ(savedBytes(after), 0u) << describe(after);
    EXPECT_EQ(serverCount(), 0u);
}

TEST_F(RestoreStore, AnExtractCopiesTheSavedItemsHere) {
    const CRestorePoint point = syncWithPoint();
    SyncPairList pairs;
    ASSERT_EQ(point.getItemPairList(pairs), S_OK);
    std::vector<_DUVA_SYNC_ITEM> items;
    for (const _DUVA_SYNC_PAIR& p : pairs)
        if (p.folder == 0 && (p.action == SYNC_ACTION_CREATE || p.action == SYNC_ACTION_OVERWRITE)) items.push_back(p.source);
    ASSERT_EQ(items.size(), 3u);
    const std::string out = dir("extracted");
    testenv::makeDirs(out);

    TestWindow extractWindow{"extract", journal};
    journal.clear();
    ASSERT_EQ(manager().startSave(&extractWindow, task(), items, u16(out)), S_OK);
    pumpUntil([&] { return journal.saw("extract", WM_SYNC_SAVE_FINISHED); });
    EXPECT_EQ(journal.of("extract").back().wParam, 1u) << taskLog(1);
    const Tree got = treeOf(out);
    ASSERT_EQ(got.size(), 3u) << describe(got);
    for (const char* name : {"r1.txt", "o.txt"}) {
        ASSERT_EQ(got.count(name), 1u) << name;
        EXPECT_EQ(got.at(name).digest, original.at(name).digest) << name;
        EXPECT_EQ(got.at(name).size, original.at(name).size) << name;
    }
    ASSERT_EQ(got.count("r2.txt"), 1u);
    EXPECT_EQ(got.at("r2.txt").digest, original.at("sub/r2.txt").digest);
    // The point stays as it was.
    EXPECT_EQ(serverCount(), point.remoteBytes());
}

TEST_F(RestoreStore, AnotherUsersFolderOfThisComputerIsNotThisClients) {
    CConnectionManager c;
    LocalNames names;
    ASSERT_EQ(c.getLocalNames(names), S_OK);
    const std::string computer = server.restoreRoot() + "/" + u8(names.computer);
    const std::string theirs = computer + "/" + u8(names.user) + "2", mine = computer + "/" + u8(names.user);
    writeFile(theirs + "/0001/a.txt", "theirs", kOld);
    const std::string before = describe(treeOf(theirs));
    ASSERT_EQ(c.connectToServer(u"127.0.0.1", port, 1), S_OK);
    std::int32_t accepted = 0;
    ASSERT_EQ(c.handshakeToServer(accepted), S_OK);
    ASSERT_EQ(accepted, 1);

    std::int32_t exists = -1;
    EXPECT_EQ(c.checkRestorePointExist(u16(theirs + "/0001"), exists), E_ACCESSDENIED);
    EXPECT_EQ(c.deleteRecusiveFileFolder(u16(theirs + "/0001")), E_ACCESSDENIED);
    const std::string taken = dir("taken.txt");
    EXPECT_EQ(c.getFile(u"127.0.0.1", u16(taken), u16(theirs + "/0001/a.txt")), E_ACCESSDENIED);
    EXPECT_FALSE(testenv::exists(taken));
    EXPECT_EQ(describe(treeOf(theirs)), before);
    // Its own folder, named by its computer and user, is served.
    writeFile(mine + "/0001/b.txt", "mine", kOld);
    EXPECT_EQ(c.checkRestorePointExist(u16(mine + "/0001"), exists), S_OK);
    EXPECT_EQ(exists, 1);
}

// A run that keeps restore points, killed (SIGKILL) once it saved three of the server's files
// there: its point on the server is named by no description. The next run of the task that
// loads its points with the server at hand removes that point there: a sync, which keeps the
// point of the run before with its saved copies and makes its own; or a restore of the point
// before. The server's count holds the points that stay.
class KilledRunPoint : public RestoreStore, public ::testing::WithParamInterface<bool> {};

TEST_P(KilledRunPoint, GoesFromTheServerWhenThePointsAreNextLoaded) {
    const bool restore = GetParam();
    const CRestorePoint good = syncWithPoint();
    std::u16string goodOnServer;
    ASSERT_EQ(good.serverPath(goodOnServer), S_OK);
    const std::string goodSaved = describe(treeOf(u8(goodOnServer)));
    const std::uint64_t counted = serverCount();
    for (const char* n : {"a1.txt", "a2.txt", "a3.txt"}) {
        writeFile(f1 + "/" + n, std::string("new ") + n, kNew);
        writeFile(f2 + "/" + n, std::string("old ") + n, kOld);
    }
    // Newer on the server: the killed run asks about it, after the three.
    writeFile(f1 + "/z.txt", "older z", kOld);
    writeFile(f2 + "/z.txt", "newer z", kNew);

    // The killed run: this test program again, in this home, held inside its question.
    const std::string output = dir("killed-run.txt");
    testenv::ChildProcess child;
    ASSERT_TRUE(child.start(testenv::selfExe(), {"--gtest_filter=RestoreKilledRun.*"},
                            {{"SYNCTEST_CHILD", "1"},
                             {"E2E_KILLED_RUN", f1 + "|" + remote(f2) + "|" + std::to_string(port)}},
                            output, output));
    ASSERT_TRUE(waitForText(child, output, kKilledRunAsked, 60000)) << testenv::readText(output);
    child.signal(SIGKILL);
    EXPECT_EQ(child.wait(10000), -SIGKILL);
    const std::string taskOnServer = clientFolderOnServer() + "/0001";
    const std::string goodStamp = u8(platform::path::name(goodOnServer));
    std::string killed;
    for (const std::string& n : testenv::namesIn(taskOnServer))
        if (n != goodStamp) killed = n;
    ASSERT_FALSE(killed.empty()) << describe(treeOf(taskOnServer));
    EXPECT_EQ(testenv::namesIn(taskOnServer + "/" + killed), (std::vector<std::string>{"a1.txt", "a2.txt", "a3.txt"}));

    if (restore) {
        TestWindow restoreWindow{"restore", journal};
        journal.clear();
        ASSERT_EQ(manager().startRestore(&restoreWindow, task(), std::list<CRestorePoint>{good}), S_OK);
        pumpUntil([&] { return journal.saw("restore", WM_SYNC_RESTORE_FINISHED); });
        EXPECT_EQ(journal.of("restore").back().wParam, 1u) << taskLog(1);
        EXPECT_TRUE(testenv::namesIn(taskOnServer).empty()) << describe(treeOf(taskOnServer));
        EXPECT_EQ(serverCount(), 0u);
        return;
    }
    EXPECT_EQ(sync(task()), 1u) << taskLog(1);
    std::list<CRestorePoint> points;
    ASSERT_EQ(CRestorePoint::loadRestorePoint(points, 1), S_OK);
    ASSERT_EQ(points.size(), 2u);
    // Both may come from one second: the new one is the other one.
    const CRestorePoint& made = points.front().descriptionPath() == good.descriptionPath() ? points.back() : points.front();
    std::u16string madeOnServer;
    ASSERT_EQ(made.serverPath(madeOnServer), S_OK);
    std::vector<std::string> expected = {goodStamp, u8(platform::path::name(madeOnServer))};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testenv::namesIn(taskOnServer), expected);
    EXPECT_EQ(describe(treeOf(u8(goodOnServer))), goodSaved);
    EXPECT_EQ(serverCount(), counted + made.remoteBytes());
}

INSTANTIATE_TEST_SUITE_P(NextRun, KilledRunPoint, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Restore" : "Sync"); });

// The killed run of the case above; runs only when started by it.
TEST(RestoreKilledRun, SyncsUntilItsQuestionAndWaitsThere) {
    const char* spec = std::getenv("E2E_KILLED_RUN");
    if (!spec) GTEST_SKIP() << "the killed run of RestoreStore; runs only when started by it";
    const std::string s = spec;
    const std::size_t a = s.find('|'), b = s.rfind('|');
    ASSERT_TRUE(a != std::string::npos && b > a);
    testenv::TempDir program;
    CIniFileMgr* ini = CIniFileMgr::getInstance();
    ini->setProgramFolder(u16(program.path()));
    ini->setLanguage(kLangEnglishUS);
    ASSERT_EQ(initUIStringTable(false, u""), S_OK);
    ASSERT_EQ(setClientPort(static_cast<std::uint16_t>(std::stoi(s.substr(b + 1)))), S_OK);

    Journal journal;
    TestWindow main{"main", journal};
    TestRow row{"row", journal};
    main.duringQuestion = [] {
        std::printf("%s\n", kKilledRunAsked);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(120));
    };
    _DUVA_TASK_DATA task = makeTask(1, "restore", s.substr(0, a), s.substr(a + 1, b - a - 1), &row);
    task.transferType = TRANSFER_TYPE_REMOTE;
    task.keepRestorePoints = 1;
    task.useDefaultActions = 0;
    CSyncManager mgr;
    ASSERT_EQ(mgr.initialize(&main), S_OK);
    ASSERT_EQ(mgr.startSync({task}, 0), S_OK);
    pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
}

// A client retired from the trusted list leaves its saved copies under its names. Another
// trusted client that declares those names in its handshake is served as its own entry all the
// same: nothing of the retired client's folder or size is read, listed or deleted, its own entry
// keeps its names, and the server logs the attempt.
TEST_F(RestoreStore, ARetiredClientsNamesGiveAnotherTrustedClientNoneOfItsSavedCopies) {
    const std::string retired = server.restoreRoot() + "/OTHERPC/u2";
    writeFile(retired + "/0001/a.txt", "the retired client's copy", kOld);
    const std::string before = describe(treeOf(retired));
    server.asServer([] { ASSERT_EQ(CRestorePoint::setCurrentSize(u"OTHERPC", u"u2", 777), S_OK); });
    _DUVA_SERVER_CONFIG trusted;
    server.asServer([&] { ASSERT_EQ(CConfigMgr().loadConfig(trusted), S_OK); });

    ConnectionSeams as;
    as.localNames = [](LocalNames& names) {
        names = LocalNames{u"OTHERPC", u"u2"};
        return S_OK;
    };
    CConnectionManager c(as);
    ASSERT_EQ(c.connectToServer(u"127.0.0.1", port, 1), S_OK);
    std::int32_t accepted = 0;
    ASSERT_EQ(c.handshakeToServer(accepted), S_OK);
    ASSERT_EQ(accepted, 1) << "a trusted identity is served";

    const std::string taken = dir("taken.txt");
    EXPECT_EQ(c.getFile(u"127.0.0.1", u16(taken), u16(retired + "/0001/a.txt")), E_ACCESSDENIED);
    EXPECT_FALSE(testenv::exists(taken));
    std::int32_t exists = -1;
    EXPECT_EQ(c.checkRestorePointExist(u16(retired + "/0001"), exists), E_ACCESSDENIED);
    EXPECT_EQ(c.deleteRecusiveFileFolder(u16(retired + "/0001")), E_ACCESSDENIED);
    std::uint64_t size = 0;
    EXPECT_TRUE(FAILED(c.getRestoreSize(size)));
    EXPECT_TRUE(FAILED(c.addRestoreSize(777, 1)));
    EXPECT_EQ(describe(treeOf(retired)), before);
    server.asServer([] {
        std::uint64_t left = 0;
        ASSERT_EQ(CRestorePoint::getCurrentSize(u"OTHERPC", u"u2", left), S_OK);
        EXPECT_EQ(left, 777u);
    });

    // Its entry keeps its names, so its own folder is still the one of those names.
    _DUVA_SERVER_CONFIG after;
    server.asServer([&] { ASSERT_EQ(CConfigMgr().loadConfig(after), S_OK); });
    EXPECT_EQ(after.trustedHosts, trusted.trustedHosts);
    const _DUVA_HOST_ITEM& mine = trusted.trustedHosts.front();
    const std::string own = server.restoreRoot() + "/" + u8(mine.hostName) + "/" + u8(mine.userName);
    writeFile(own + "/0001/b.txt", "mine", kOld);
    EXPECT_EQ(c.checkRestorePointExist(u16(own + "/0001"), exists), S_OK);
    EXPECT_EQ(exists, 1);
    EXPECT_TRUE(server.waitForLog("came as computer OTHERPC, user u2: served as its entry", 5000)) << server.debugLog();
}
