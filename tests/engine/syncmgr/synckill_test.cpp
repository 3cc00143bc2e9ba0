// A run killed with SIGKILL at any point of a large copy and of a batch of small ones written
// ahead: the target is always the old file or the new one, never a part, and each small target
// whole or absent; the next run removes the temp file and staging folder the killed one left,
// copies what was missing and syncs nothing extra; point folders left without their description go when the points are loaded,
// their bytes (never counted) not taken off the store's size.
#include "SyncTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/ResultCodes.h"
#include "engine/restore/RestorePoint.h"

extern char** environ;

using namespace synctest;

namespace {

constexpr std::size_t kBigBytes = 8u << 20;
using Clock = std::chrono::steady_clock;

std::string pattern(const std::string& word) {
    std::string out;
    out.reserve(kBigBytes);
    while (out.size() < kBigBytes) out += word;
    out.resize(kBigBytes);
    return out;
}

bool isTemp(const std::string& name) { return name.rfind(".duva-tmp-", 0) == 0; }

bool isFolder(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint64_t sizeOf(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// The task the child runs: number, Folder 1, Folder 2, the program folder with the UI strings.
_DUVA_TASK_DATA killTask(std::uint32_t no, const std::string& f1, const std::string& f2, CInterfaceItemDlg* row) {
    _DUVA_TASK_DATA t = makeTask(no, "kill" + std::to_string(no), f1, f2, row);
    t.keepRestorePoints = 1;
    return t;
}

class SyncKill : public ManagerFixture {
protected:
    TestRow row{"row", journal};

    // Starts the run of task `no` in a child process (the test program again).
    pid_t startChild(std::uint32_t no, const std::string& f1, const std::string& f2) {
        std::vector<std::string> envStore;
        for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
        envStore.push_back("SYNCTEST_CHILD=1");
        envStore.push_back("SYNCTEST_KILL_RUN=" + std::to_string(no) + "|" + f1 + "|" + f2 + "|" + program.path());
        std::vector<char*> envp;
        for (auto& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = testenv::selfExe();
        std::string filter = "--gtest_filter=SyncKillChild.RunTheTaskOnce";
        char* argv[] = {self.data(), filter.data(), nullptr};
        pid_t pid = -1;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        EXPECT_EQ(::posix_spawn(&pid, self.c_str(), &fa, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        return pid;
    }
    void sync(const _DUVA_TASK_DATA& t) { syncAll({t}); }
    std::string pointsFolder(std::uint32_t no) {
        std::u16string root;
        EXPECT_EQ(CRestorePoint::getRestoreRoot(root), S_OK);
        char task[8];
        std::snprintf(task, sizeof task, "%04u", no);
        return u8(root) + "/" + task;
    }
};

} // namespace

TEST_F(SyncKill, AKilledCopyLeavesOldOrNewAndTheNextRunCleansUp) {
    const std::string oldData = pattern("old-"), newData = pattern("new!");
    // Small files in folders Folder 2 does not have yet: written ahead into the staging folder
    // of Folder 2 in one batch with the big file, their folders made at their turn.
    constexpr int kSmallFolders = 3, kSmallFiles = 60;
    const auto smallName = [](int d, int i) { return "s" + std::to_string(d) + "/f" + std::to_string(i) + ".txt"; };
    const auto smallText = [](int d, int i) { return std::string(200 + 7 * i, static_cast<char>('a' + d)); };
    const auto prepare = [&](std::uint32_t no, std::string& f1, std::string& f2) {
        f1 = dir("k" + std::to_string(no) + "/one");
        f2 = dir("k" + std::to_string(no) + "/two");
        writeFile(f1 + "/big.bin", newData, kNew);
        writeFile(f2 + "/big.bin", oldData, kOld);
        writeFile(f1 + "/small.txt", "small", kNew);
        for (int d = 0; d < kSmallFolders; ++d)
            for (int i = 0; i < kSmallFiles; ++i) writeFile(f1 + "/" + smallName(d, i), smallText(d, i), kNew);
    };
    // Every small target there is whole (or, with `all`, every one is there and whole).
    const auto checkSmall = [&](const std::string& f2, bool all) {
        for (int d = 0; d < kSmallFolders; ++d)
            for (int i = 0; i < kSmallFiles; ++i) {
                const std::string target = f2 + "/" + smallName(d, i);
                if (!all && !testenv::exists(target)) continue;
                EXPECT_EQ(testenv::readText(target), smallText(d, i)) << "short or missing: " << target;
            }
    };

    // One run left alone: how long a whole run takes.
    std::string f1, f2;
    prepare(100, f1, f2);
    const auto started = Clock::now();
    pid_t pid = startChild(100, f1, f2);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const auto whole = Clock::now() - started;
    ASSERT_EQ(testenv::readText(f2 + "/big.bin"), newData);

    int leftTemps = 0, leftStaging = 0, leftOrphans = 0;
    for (std::uint32_t run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::uint32_t no = run + 1;
        prepare(no, f1, f2);
        pid = startChild(no, f1, f2);
        bool ended = false;
        if (run % 2 == 0) {
            // Half the kills while the new file is being written beside the old one.
            const auto giveUp = Clock::now() + std::chrono::seconds(60);
            bool writing = false;
            while (!writing && !ended && Clock::now() < giveUp) {
                ended = ::waitpid(pid, &status, WNOHANG) == pid;
                for (const std::string& n : testenv::namesIn(f2))
                    writing |= isTemp(n) && !isFolder(f2 + "/" + n) && sizeOf(f2 + "/" + n) > 0;
                if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        } else {
            // The others spread over a whole run, start to end.
            std::this_thread::sleep_for(whole * run / 20);
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }

        const std::string now = testenv::readText(f2 + "/big.bin");
        EXPECT_TRUE(now == oldData || now == newData) << "the target is neither old nor new";
        checkSmall(f2, false);
        for (const std::string& n : testenv::namesIn(f2)) {
            const bool folder = isFolder(f2 + "/" + n);
            leftStaging += isTemp(n) && folder;
            leftTemps += isTemp(n) && !folder && sizeOf(f2 + "/" + n) > 0;
        }
        for (const std::string& n : testenv::namesIn(pointsFolder(no)))
            leftOrphans += n.find('.') == std::string::npos && !testenv::exists(pointsFolder(no) + "/" + n + ".REP");

        // The next run: nothing of the killed one is taken for a user's file.
        _DUVA_TASK_DATA t = killTask(no, f1, f2, &row);
        sync(t);
        EXPECT_EQ(journal.of("main").back().wParam, 1u) << taskLog(no);
        EXPECT_EQ(testenv::readText(f2 + "/big.bin"), newData);
        checkSmall(f2, true);
        for (const std::string& n : testenv::namesIn(f2))
            if (isTemp(n)) {
                EXPECT_EQ(sizeOf(f2 + "/" + n), 0u) << "a stale temp file or staging folder stayed: " << n;
            }
        for (int d = 0; d < kSmallFolders; ++d)
            for (const std::string& n : testenv::namesIn(f2 + "/s" + std::to_string(d)))
                EXPECT_FALSE(isTemp(n)) << "a temp file in a target folder: " << n;
        EXPECT_EQ(testenv::namesIn(f1), (std::vector<std::string>{"big.bin", "s0", "s1", "s2", "small.txt"}));
        EXPECT_EQ(taskLog(no).find(".duva-tmp-"), std::string::npos) << "a temp file was synced";

        // Loading the task's points removes the folders a killed backup left. Their bytes
        // were never counted, so the store's size stays as it is.
        std::uint64_t sizeBefore = 0, sizeAfter = 0;
        ASSERT_EQ(CRestorePoint::getCurrentSize(sizeBefore), S_OK);
        RestorePointList points;
        CRestorePoint::loadRestorePoint(points, no);
        ASSERT_EQ(CRestorePoint::getCurrentSize(sizeAfter), S_OK);
        EXPECT_EQ(sizeAfter, sizeBefore);
        for (const std::string& n : testenv::namesIn(pointsFolder(no)))
            if (n.find('.') == std::string::npos) {
                EXPECT_TRUE(testenv::exists(pointsFolder(no) + "/" + n + ".REP")) << "orphan point folder " << n;
            }
        // Room for the next run.
        testenv::removeTree(dir("k" + std::to_string(no)));
        CRestorePoint::removeRestorePoint(no);
    }
    // The kills met the copy: the cleaning above had something to do.
    EXPECT_GT(leftTemps, 0);
    EXPECT_GT(leftStaging, 0);
    EXPECT_GT(leftOrphans, 0);
    RecordProperty("stale temp files", leftTemps);
    RecordProperty("stale staging folders", leftStaging);
    RecordProperty("orphan point folders", leftOrphans);
}

// The child's part: runs only in a process started by the test above.
TEST(SyncKillChild, RunTheTaskOnce) {
    const char* spec = std::getenv("SYNCTEST_KILL_RUN");
    if (!spec) GTEST_SKIP() << "helper of the kill test";
    std::vector<std::string> parts;
    std::string s = spec;
    for (std::size_t p = 0, e; p <= s.size(); p = e + 1) {
        e = s.find('|', p);
        if (e == std::string::npos) e = s.size();
        parts.push_back(s.substr(p, e - p));
    }
    ASSERT_EQ(parts.size(), 4u);
    CIniFileMgr* ini = CIniFileMgr::getInstance();
    ini->setProgramFolder(u16(parts[3]));
    ini->setLanguage(kLangEnglishUS);
    ASSERT_EQ(initUIStringTable(false, u""), S_OK);
    Journal journal;
    TestWindow main("main", journal);
    TestRow row("row", journal);
    CSyncManager mgr{SyncManagerSeams{}};
    ASSERT_EQ(mgr.initialize(&main), S_OK);
    ASSERT_EQ(mgr.startSync({killTask(static_cast<std::uint32_t>(std::stoul(parts[0])), parts[1], parts[2], &row)}, 0),
              S_OK);
    pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
}
