// Two client processes, both trusted, on one shared folder and then on two folders one inside
// the other: while the first one's run holds its folder, the second one's task is refused with
// 0x87400004 and changes nothing; once the first has ended, the second runs.
//
// The first client is this test program run again (LocksChild below): its run asks whether to
// overwrite a newer file, and it answers only once the test lets it, so it holds its shared
// folder's lock for as long as the test needs.
#include "server/app/e2e/EndToEnd.h"

#include "engine/uistrings/UiStartup.h"

using namespace e2e;
using namespace synctest;

namespace {

constexpr const char* kAsked = "FIRST-CLIENT-ASKED";
constexpr const char* kDone = "FIRST-CLIENT-DONE";

bool waitForFile(const std::string& path, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!testenv::exists(path)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct Layout {
    const char* name;
    const char* first;    // the first client's Folder 2, below the share
    const char* second;   // the second client's
};

class Locks : public EndToEnd, public ::testing::WithParamInterface<Layout> {
protected:
    testenv::TempDir childRoot;
    std::string childHome() const { return childRoot / "home"; }
    std::map<std::string, std::string> childEnvironment() const {
        return {{"HOME", childHome()},
                {"XDG_DATA_HOME", childHome() + "/.local/share"},
                {"XDG_CONFIG_HOME", childHome() + "/.config"},
                {"XDG_RUNTIME_DIR", childRoot / "run"}};
    }
    // The first client's home and identity; its GUID.
    GUID prepareChild() {
        testenv::makeDirs(childRoot / "run");
        ::chmod((childRoot / "run").c_str(), 0700);
        std::map<std::string, std::optional<std::string>> vars;
        for (const auto& [k, v] : childEnvironment()) vars[k] = v;
        testenv::ScopedEnv env(vars);
        return makeClientIdentity();
    }
};

} // namespace

TEST_P(Locks, TheSecondClientIsRefusedWhileTheFirstHoldsTheFolder) {
    const Layout layout = GetParam();
    const std::string firstFolder = share + "/" + layout.first, secondFolder = share + "/" + layout.second;
    const std::string firstLocal = childRoot / "one", secondLocal = dir("one");
    // The first client's x.txt is older than the server's: overwriting the newer one is asked.
    writeFile(firstLocal + "/x.txt", "the first client's x", kOld);
    writeFile(firstFolder + "/x.txt", "the server's x", kNew);
    writeFile(secondLocal + "/y.txt", "y", kNew);
    testenv::makeDirs(secondFolder);
    const GUID childGuid = prepareChild();
    _DUVA_SERVER_CONFIG config = serverConfig();
    config.trustedHosts.push_back(_DUVA_HOST_ITEM{u"127.0.0.1", u"FIRST", u"someone", childGuid});
    startServer(config);

    // The first client, held inside its run's question.
    const std::string output = childRoot / "output.txt", go = childRoot / "go";
    std::map<std::string, std::string> env = childEnvironment();
    env["E2E_LOCKS_CHILD"] = "1";
    env["E2E_FOLDER1"] = firstLocal;
    env["E2E_FOLDER2"] = remote(firstFolder);
    env["E2E_PORT"] = std::to_string(port);
    env["E2E_GO"] = go;
    testenv::ChildProcess first;
    ASSERT_TRUE(first.start(testenv::selfExe(), {"--gtest_filter=LocksChild.*"}, env, output, output));
    ASSERT_TRUE(waitForText(first, output, kAsked, 60000)) << testenv::readText(output);

    const std::string shareBefore = describe(treeOf(share)), mineBefore = describe(treeOf(secondLocal));
    const _DUVA_TASK_DATA task = remoteTask(1, "second", secondLocal, secondFolder, SYNC_DIRECTION_1_TO_2);
    EXPECT_EQ(sync(task), 0u);
    EXPECT_NE(taskLog(1).find("0x87400004"), std::string::npos) << taskLog(1);
    EXPECT_EQ(describe(treeOf(share)), shareBefore);
    EXPECT_EQ(describe(treeOf(secondLocal)), mineBefore);

    testenv::writeText(go, "go");
    ASSERT_TRUE(waitForText(first, output, kDone, 60000)) << testenv::readText(output);
    EXPECT_EQ(first.wait(60000), 0) << testenv::readText(output);
    EXPECT_NE(testenv::readText(output).find(std::string(kDone) + " 1"), std::string::npos) << testenv::readText(output);
    EXPECT_EQ(testenv::readText(firstFolder + "/x.txt"), "the first client's x");

    EXPECT_EQ(sync(task), 1u) << taskLog(1);
    EXPECT_EQ(testenv::readText(secondFolder + "/y.txt"), "y");
}

INSTANTIATE_TEST_SUITE_P(Server, Locks,
                         ::testing::Values(Layout{"SameFolder", "shared", "shared"},
                                           Layout{"FolderInside", "outer", "outer/inner"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first client of the cases above; it runs only when started by them.
TEST(LocksChild, SyncsAndWaitsInsideItsQuestion) {
    if (!std::getenv("E2E_LOCKS_CHILD")) GTEST_SKIP() << "the first client of Locks; runs only when started by it";
    testenv::TempDir program;
    ASSERT_NO_FATAL_FAILURE(setUpClientProcess(program));
    const std::string go = std::getenv("E2E_GO");

    Journal journal;
    TestWindow main{"main", journal};
    TestRow row{"row", journal};
    main.overwriteAnswers.push_back(Answer{CONFLICT_OVERWRITE, 0});
    main.duringQuestion = [&] {
        std::printf("%s\n", kAsked);
        std::fflush(stdout);
        ASSERT_TRUE(waitForFile(go, 120000));
    };
    _DUVA_TASK_DATA task = makeTask(1, "first", std::getenv("E2E_FOLDER1"), std::getenv("E2E_FOLDER2"), &row);
    task.transferType = TRANSFER_TYPE_REMOTE;
    task.useDefaultActions = 0;
    CSyncManager mgr;
    ASSERT_EQ(mgr.initialize(&main), S_OK);
    ASSERT_EQ(mgr.startSync({task}, 0), S_OK);
    pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
    std::printf("%s %d\n", kDone, static_cast<int>(journal.of("main").back().wParam));
    std::fflush(stdout);
    EXPECT_EQ(main.overwriteQuestions.size(), 1u);
}
