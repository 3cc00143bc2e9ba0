// The client killed (SIGKILL) at the moments where a file used to reach its name without its
// time: an upload's row as its stamps go (the first of them, or a later one), and a both-ways
// run's download received ahead right after its rename into Folder 1. Every file under its name
// on the receiving side then has its source's time, and the next run both ways copies nothing
// back over the side the files came from: none is taken for newer than its source.
#include "server/app/e2e/EndToEnd.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iterator>

#include "platform/fs/LibcHooks.h"
#include "support/ChildProcess.h"

using namespace e2e;
using namespace synctest;

namespace {

// One row of uploads, whose stamps need more than one send.
constexpr int kRowFiles = 150;

struct Kill {
    const char* name;
    bool upload;     // Folder 1 -> the server; else the server -> Folder 1
    int stampSend;   // an upload's: the send with stamps in it that is never made
};

void PrintTo(const Kill& k, std::ostream* os) { *os << k.name; }

class KilledClient : public EndToEnd, public ::testing::WithParamInterface<Kill> {};

std::string rowName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.txt", i);
    return name;
}

// A tree without what the file layer was still writing.
Tree namedOnly(Tree t) {
    std::erase_if(t, [](const auto& e) { return e.first.rfind(".duva-tmp-", 0) == 0; });
    return t;
}

// Whether the bytes hold the header of a stamp (request 87).
bool holdsStamp(const void* data, std::size_t size) {
    static const std::uint8_t header[] = {0x8C, 0x1A, 0, 0, 0, 0, 0, 0, PKG_SET_FILE_WRITE_TIME_REQUEST};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::search(bytes, bytes + size, std::begin(header), std::end(header)) != bytes + size;
}

// Waits until the server let go of every connection it took (the killed client's among them).
bool everyConnectionEnded(ServerProcess& server, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::string log = server.sinceStart();
        if (occurrences(log, "Client Disconnected.") == occurrences(log, "Client Connected.")) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

TEST_P(KilledClient, EveryFileUnderItsNameHasItsTimeAndTheNextRunCopiesNothingBack) {
    const Kill kill = GetParam();
    const std::string f1 = dir("one"), f2 = share + "/two";
    testenv::makeDirs(f1);
    testenv::makeDirs(f2);
    const std::string source = kill.upload ? f1 : f2, target = kill.upload ? f2 : f1;
    for (int i = 0; i < kRowFiles; ++i)
        writeFile(source + "/" + rowName(i), "file " + std::to_string(i) + std::string(200 + i, 'x'), kOld + i);
    startServer();
    const Tree before = treeOf(source);

    testenv::ChildProcess client;
    const std::string output = dir("client.txt");
    const std::map<std::string, std::string> env{{"E2E_KILLED_CLIENT", kill.upload ? "stamps" : "rename"},
                                                 {"E2E_KILL_AT", std::to_string(kill.stampSend)},
                                                 {"E2E_FOLDER1", f1},
                                                 {"E2E_FOLDER2", remote(f2)},
                                                 {"E2E_PORT", std::to_string(port)}};
    ASSERT_TRUE(client.start(testenv::selfExe(), {"--gtest_filter=KilledClientChild.*"}, env, output, output));
    ASSERT_EQ(client.wait(120000), -SIGKILL) << "the client never met its kill\n" << testenv::readText(output);
    ASSERT_TRUE(everyConnectionEnded(server, 20000)) << server.sinceStart();

    // What the killed run left: each file under its name is its source, time and all.
    const Tree left = namedOnly(treeOf(target));
    for (const auto& [name, e] : left) {
        ASSERT_EQ(before.count(name), 1u) << name;
        EXPECT_EQ(e, before.at(name)) << name << " is under its name without its source's time";
    }
    if (!kill.upload) {
        EXPECT_FALSE(left.empty()) << "the kill came before any file took its name";
    }
    RecordProperty("files under their names after the kill", static_cast<int>(left.size()));

    // The next run both ways completes the copy and leaves the source side as it was.
    const _DUVA_TASK_DATA task = remoteTask(1, "killed", f1, f2, SYNC_DIRECTION_BOTH);
    EXPECT_EQ(sync(task), 1u) << taskLog(1);
    EXPECT_EQ(describe(treeOf(source)), describe(before));
    EXPECT_EQ(describe(namedOnly(treeOf(target))), describe(before));
    // And the one after it has nothing to do.
    EXPECT_EQ(sync(task), 1u) << taskLog(1);
    EXPECT_EQ(describe(treeOf(f1)), describe(before));
    EXPECT_EQ(describe(treeOf(f2)), describe(before));
}

INSTANTIATE_TEST_SUITE_P(Client, KilledClient,
                         ::testing::Values(Kill{"UploadAsItsStampsGo", true, 1}, Kill{"UploadAtItsLaterStamps", true, 2},
                                           Kill{"DownloadAfterItsRename", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The client of the cases above; it runs only when started by them, and never to its end.
TEST(KilledClientChild, RunsUntilItsKill) {
    const char* how = std::getenv("E2E_KILLED_CLIENT");
    if (!how) GTEST_SKIP() << "the client of KilledClient; runs only when started by it";
    testenv::TempDir program;
    ASSERT_NO_FATAL_FAILURE(setUpClientProcess(program));
    const std::string f1 = std::getenv("E2E_FOLDER1");

    libchooks::Scope hooks;
    if (std::string(how) == "stamps") {
        const int at = std::atoi(std::getenv("E2E_KILL_AT"));
        auto seen = std::make_shared<std::atomic<int>>(0);
        libchooks::beforeSend = [at, seen](int, const void* data, std::size_t size) {
            if (holdsStamp(data, size) && ++*seen == at) ::kill(::getpid(), SIGKILL);
        };
    } else {
        libchooks::afterRename = [f1](int, const char*, int toDir, const char* to) {
            if (std::string(to).rfind(".duva-tmp-", 0) != 0 && libchooks::pathAt(toDir, to).rfind(f1 + "/", 0) == 0)
                ::kill(::getpid(), SIGKILL);
        };
    }
    Journal journal;
    TestWindow main{"main", journal};
    TestRow row{"row", journal};
    _DUVA_TASK_DATA task = makeTask(1, "killed", f1, std::getenv("E2E_FOLDER2"), &row);
    task.transferType = TRANSFER_TYPE_REMOTE;
    task.direction = SYNC_DIRECTION_BOTH;
    CSyncManager mgr;
    ASSERT_EQ(mgr.initialize(&main), S_OK);
    ASSERT_EQ(mgr.startSync({task}, 0), S_OK);
    pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
    ADD_FAILURE() << "the run ended before its kill";
}
