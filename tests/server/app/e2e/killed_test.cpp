// The server killed (SIGKILL) in the middle of a large transfer, both ways: the old file on
// the receiving side keeps its bytes, the client leaves no temp file, the task's log names a
// network error, nothing else changes, and once the server runs again the next run completes.
// And killed while it takes many small files at once: every file under its name on the server
// is the old one or the new one whole, never a part.
#include "server/app/e2e/EndToEnd.h"

#include "platform/error/Win32Error.h"

using namespace e2e;
using namespace synctest;

namespace {

constexpr std::size_t kTransferMebibytes = 512;

// A tree without the temp files a killed server may have left.
Tree withoutTemp(Tree t) {
    std::erase_if(t, [](const auto& e) {
        const std::string& name = e.first;
        return name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1).rfind(".duva-tmp-", 0) == 0;
    });
    return t;
}

struct Way {
    const char* name;
    std::uint32_t direction;
    bool upload;   // Folder 1 -> server
};

class Killed : public EndToEnd, public ::testing::WithParamInterface<Way> {};

class KilledDuringPuts : public EndToEnd {};

// Bytes of one small file, different for each name and version.
std::string smallFile(std::size_t i, const char* version) {
    std::string text = std::string(version) + " " + std::to_string(i) + " ";
    text.resize(300 + (i * 37) % 3000, static_cast<char>('a' + i % 26));
    return text;
}

// The files of `folder` (no temp files) by name, and the ones being written.
std::size_t placedFiles(const std::string& folder) {
    std::size_t n = 0;
    for (const std::string& name : testenv::namesIn(folder))
        if (name.rfind(".duva-tmp-", 0) != 0) ++n;
    return n;
}

} // namespace

TEST_P(Killed, TheOldFileStaysAndTheNextRunCompletes) {
    const Way way = GetParam();
    const std::string f1 = dir("one"), f2 = share + "/two";
    const std::string source = (way.upload ? f1 : f2) + "/big.bin";
    const std::string target = (way.upload ? f2 : f1) + "/big.bin";
    writeLargeFile(source, kTransferMebibytes, 1, kNew);
    writeLargeFile(target, 1, 2, kOld);
    writeFile(f1 + "/other1.txt", "1", kOld);
    writeFile(f2 + "/other1.txt", "1", kOld);
    writeFile(f1 + "/zz-after.txt", "late", kNew);   // carried out after the large file
    startServer();
    const std::string oldTarget = serverRoot / "old.bin";
    testenv::writeBytes(oldTarget, testenv::readBytes(target));
    const Tree one = treeOf(f1), two = treeOf(f2);

    _DUVA_TASK_DATA task = remoteTask(1, "killed", f1, f2, way.direction);
    task.deleteRedundant = 0;
    journal.clear();
    ASSERT_EQ(manager().startSync({task}, 0), S_OK);
    // Killed while the receiving side writes the new file.
    ASSERT_TRUE(waitForTempFile(way.upload ? f2 : f1, 60000)) << "the transfer never started";
    ASSERT_EQ(server.stop(SIGKILL, 10000), -SIGKILL);
    pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
    EXPECT_EQ(journal.of("main").back().wParam, 0u);

    EXPECT_TRUE(sameBytes(target, oldTarget)) << "the old file changed";
    EXPECT_TRUE(tempFilesIn(f1).empty()) << "a temp file is left on the client";
    // The pair's line names the error by its text: the connection broke (0x87400003) or was
    // reset (0x80072746).
    const std::string log = taskLog(1);
    const std::string broken = u8(CIniFileMgr::getInstance()->readText(u"LOG", u"LOG_ERROR_NET_BREAK"));
    const std::string reset = u8(platform::systemErrorText(0x80072746u));
    ASSERT_FALSE(broken.empty());
    ASSERT_FALSE(reset.empty());
    EXPECT_TRUE(log.find("-" + broken) != std::string::npos || log.find("-" + reset) != std::string::npos) << log;
    EXPECT_EQ(describe(treeOf(f1)), describe(one));
    EXPECT_EQ(describe(withoutTemp(treeOf(f2))), describe(two));

    // Restarted, a run both ways completes what was cut, and what the killed server was
    // writing is neither carried over nor left behind.
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    task.direction = SYNC_DIRECTION_BOTH;
    EXPECT_EQ(sync(task), 1u) << taskLog(1);
    EXPECT_TRUE(sameBytes(source, target));
    EXPECT_TRUE(tempFilesIn(f1).empty());
    EXPECT_TRUE(tempFilesIn(f2).empty());
    EXPECT_EQ(describe(treeOf(f1)), describe(treeOf(f2)));
}

INSTANTIATE_TEST_SUITE_P(Server, Killed,
                         ::testing::Values(Way{"Upload", SYNC_DIRECTION_1_TO_2, true},
                                           Way{"Download", SYNC_DIRECTION_2_TO_1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KilledDuringPuts, EveryFileIsOldOrNewWholeAndTheNextRunCompletes) {
    constexpr std::size_t kFiles = 3000;
    const std::string f1 = dir("one"), f2 = share + "/two";
    testenv::makeDirs(f2);
    for (std::size_t i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%05zu.txt", i);
        writeFile(f1 + name, smallFile(i, "new"), kNew);
        // A few are replaced (each in its turn), the rest made in rows between them.
        if (i % 500 == 0) writeFile(f2 + name, smallFile(i, "old"), kOld);
    }
    startServer();
    const Tree one = treeOf(f1), two = treeOf(f2);

    _DUVA_TASK_DATA task = remoteTask(1, "killed", f1, f2, SYNC_DIRECTION_1_TO_2);
    task.deleteRedundant = 0;
    journal.clear();
    ASSERT_EQ(manager().startSync({task}, 0), S_OK);
    // Killed once some new files are in place and more are being written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (placedFiles(f2) < two.size() + 100 || tempFilesIn(f2).empty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no put in flight after the first files";
        ASSERT_FALSE(journal.saw("main", WM_SYNC_RUN_FINISHED)) << "the run ended before the server was killed";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(server.stop(SIGKILL, 10000), -SIGKILL);
    pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
    EXPECT_EQ(journal.of("main").back().wParam, 0u);

    const Tree after = withoutTemp(treeOf(f2));
    ASSERT_LT(after.size(), one.size()) << "every file was put before the kill";
    for (const auto& [name, e] : after) {
        const auto wasNew = one.find(name), wasOld = two.find(name);
        const bool isNew = wasNew != one.end() && e.size == wasNew->second.size && e.digest == wasNew->second.digest;
        const bool isOld = wasOld != two.end() && e.size == wasOld->second.size && e.digest == wasOld->second.digest;
        EXPECT_TRUE(isNew || isOld) << name << " is neither the old file nor the new one (" << e.size << " bytes)";
    }
    EXPECT_TRUE(tempFilesIn(f1).empty()) << "a temp file is left on the client";

    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    EXPECT_EQ(sync(task), 1u) << taskLog(1);
    EXPECT_TRUE(tempFilesIn(f2).empty()) << "the killed server's temp files are left";
    EXPECT_EQ(describe(withoutTemp(treeOf(f2))), describe(one));
}
