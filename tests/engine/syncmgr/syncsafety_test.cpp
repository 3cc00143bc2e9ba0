// Local tasks with what no one here wrote: FIFOs, sockets and devices on either side, files and
// folders that only some may read, files rewritten while they are copied, a user's files that
// carry our temp name, and links to folders. Nothing is lost, nothing is opened that is no file,
// nothing becomes readable by more people than its source allowed, and every item that cannot
// be carried out fails on its own with a line of its own while the run goes on.
#include "SyncTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "platform/fs/LibcHooks.h"
#include "support/DeadWriter.h"
#include "support/RunOutcome.h"
#include "support/SpecialFiles.h"

using namespace synctest;

namespace {

using testenv::failedNames;
using testenv::leftoverOfADeadWriter;
using testenv::modeOf;

std::vector<std::string> tempNamesIn(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& n : testenv::namesIn(folder))
        if (n.rfind(".duva-tmp-", 0) == 0) out.push_back(n);
    return out;
}

class SyncSafety : public ManagerFixture {
protected:
    TestRow row{"row", journal};
    std::uint32_t taskNo = 0;

    _DUVA_TASK_DATA task(const std::string& f1, const std::string& f2, std::int32_t direction = SYNC_DIRECTION_1_TO_2) {
        const std::uint32_t no = ++taskNo;
        _DUVA_TASK_DATA t = makeTask(no, "safety" + std::to_string(no), f1, f2, &row);
        t.direction = direction;
        return t;
    }
};

} // namespace

// A FIFO, a socket and (where this process may make one) a device on either side of one-way
// and two-way tasks: each fails its own item at once and is never opened; the files around them
// sync.
TEST_F(SyncSafety, SpecialFilesOnEitherSideFailTheirOwnItemsAtOnceAndAreNeverOpened) {
    std::string note;
    const std::vector<testenv::Special> kinds = testenv::makeableSpecials(data.path(), &note);
    if (!note.empty()) std::cout << "[ NOTE     ] " << note << "\n";
    for (std::int32_t direction : {SYNC_DIRECTION_1_TO_2, SYNC_DIRECTION_2_TO_1, SYNC_DIRECTION_BOTH}) {
        SCOPED_TRACE("direction " + std::to_string(direction));
        const std::string base = dir("d" + std::to_string(direction));
        const std::string one = base + "/one", two = base + "/two";
        const bool back = direction == SYNC_DIRECTION_2_TO_1;
        const std::string src = back ? two : one, dst = back ? one : two;
        writeFile(src + "/ok.txt", "arrives", kNew);
        testenv::makeDirs(dst);
        if (direction == SYNC_DIRECTION_BOTH) writeFile(dst + "/back.txt", "comes back", kNew);
        testenv::OpenWatch watch;
        std::vector<std::string> specials;
        ASSERT_TRUE(testenv::makeSpecialsOnBothSides(kinds, src, dst, watch, specials));
        for (testenv::Special kind : kinds) writeFile(src + "/over-" + testenv::specialName(kind), "a file", kOld);

        const auto start = std::chrono::steady_clock::now();
        _DUVA_TASK_DATA t = task(one, two, direction);
        syncAll({t});
        const auto took = std::chrono::steady_clock::now() - start;

        const std::string log = taskLog(t.taskNo);
        // Each special item failed on its own, quickly (a wait on a FIFO would hold the run).
        EXPECT_LT(took, std::chrono::seconds(kinds.size() * 3)) << log;
        EXPECT_EQ(failedNames(log), testenv::lastNames(specials)) << log;
        for (const std::string& path : specials) EXPECT_TRUE(testenv::isSpecialAt(path)) << path;
        EXPECT_EQ(watch.events(), 0) << "a special file was opened, read or written";
        EXPECT_EQ(testenv::readText(dst + "/ok.txt"), "arrives");
        if (direction == SYNC_DIRECTION_BOTH) {
            EXPECT_EQ(testenv::readText(src + "/back.txt"), "comes back");
        }
        EXPECT_NE(log.find("[Successful] Create File: " + dst + "/ok.txt"), std::string::npos) << log;
    }
}

// Files and folders of the table's modes, new and replacing targets open to all: after a sync,
// after an extract of the files it saved, and after a restore, each is open to no more people
// than its source was, and keeps its execute bits. The umask lets everything through, so nothing
// but the copy itself keeps the modes.
TEST_F(SyncSafety, ModesSurviveASyncAnExtractAndARestore) {
    const mode_t savedMask = ::umask(0);
    const std::vector<mode_t> modes = {0600, 0640, 0700, 0755, 0775};
    const std::string one = dir("m/one"), two = dir("m/two");
    for (mode_t m : modes) {
        const std::string n = std::to_string(m);
        // A new folder of the mode with a new file; an existing folder whose file is replaced.
        writeFile(one + "/new" + n + "/f", "new " + n, kNew);
        writeFile(one + "/old" + n + "/r", "newer " + n, kNew);
        writeFile(two + "/old" + n + "/r", "older " + n, kOld);
        ASSERT_EQ(::chmod((one + "/new" + n + "/f").c_str(), m), 0);
        ASSERT_EQ(::chmod((one + "/old" + n + "/r").c_str(), m), 0);
        ASSERT_EQ(::chmod((two + "/old" + n + "/r").c_str(), 0777), 0);
        ASSERT_EQ(::chmod((one + "/new" + n).c_str(), m), 0);
        // The target's own files that the run deletes, and its restore brings back.
        writeFile(two + "/gone" + n + "/secret", "secret " + n, kOld);
        ASSERT_EQ(::chmod((two + "/gone" + n + "/secret").c_str(), m), 0);
        ASSERT_EQ(::chmod((two + "/gone" + n).c_str(), m | 0700), 0);
    }
    _DUVA_TASK_DATA t = task(one, two);
    t.keepRestorePoints = 1;
    syncAll({t});
    const std::string log = taskLog(t.taskNo);
    for (mode_t m : modes) {
        const std::string n = std::to_string(m);
        SCOPED_TRACE(n);
        // A folder always lets its owner in, so that it can be filled.
        EXPECT_EQ(modeOf(two + "/new" + n), m | 0700);
        EXPECT_EQ(modeOf(two + "/new" + n + "/f"), m);
        EXPECT_EQ(modeOf(two + "/old" + n + "/r"), m);
        EXPECT_EQ(testenv::readText(two + "/old" + n + "/r"), "newer " + n);
        EXPECT_FALSE(testenv::exists(two + "/gone" + n));
    }

    // Extract the saved copies of the deleted files.
    RestorePointList points;
    CRestorePoint::loadRestorePoint(points, t.taskNo);
    ASSERT_EQ(points.size(), 1u) << log;
    const std::string saved = u8(points.front().descriptionPath());
    const std::string savedFolder = saved.substr(0, saved.size() - u8(CRestorePoint::kExtension).size());
    std::vector<_DUVA_SYNC_ITEM> items;
    for (mode_t m : modes) {
        const std::string n = std::to_string(m);
        _DUVA_SYNC_ITEM file;
        file.name = u16("secret" + n);
        file.fullPath = u16(savedFolder + "/gone" + n + "/secret");
        items.push_back(file);
    }
    TestWindow extractWindow{"extract", journal};
    const std::string out = dir("m/out");
    testenv::makeDirs(out);
    journal.clear();
    ASSERT_EQ(mgr->startSave(&extractWindow, t, items, u16(out)), S_OK);
    pumpUntil([&] { return journal.saw("extract", WM_SYNC_SAVE_FINISHED); });
    for (mode_t m : modes) {
        const std::string n = std::to_string(m);
        SCOPED_TRACE("extracted " + n);
        EXPECT_EQ(modeOf(out + "/secret" + n), m);
        EXPECT_EQ(testenv::readText(out + "/secret" + n), "secret " + n);
    }

    // The restore puts back what was deleted and replaced, as it was.
    TestWindow restoreWindow{"restore", journal};
    journal.clear();
    ASSERT_EQ(mgr->startRestore(&restoreWindow, t, points), S_OK);
    pumpUntil([&] { return journal.saw("restore", WM_SYNC_RESTORE_FINISHED); });
    for (mode_t m : modes) {
        const std::string n = std::to_string(m);
        SCOPED_TRACE("restored " + n);
        EXPECT_EQ(modeOf(two + "/gone" + n), m | 0700);
        EXPECT_EQ(modeOf(two + "/gone" + n + "/secret"), m);
        EXPECT_EQ(testenv::readText(two + "/gone" + n + "/secret"), "secret " + n);
        EXPECT_EQ(modeOf(two + "/old" + n + "/r"), 0777u);
        EXPECT_EQ(testenv::readText(two + "/old" + n + "/r"), "older " + n);
    }
    ::umask(savedMask);
}

// A file rewritten whenever it is read, in place with its size and time kept: the run tries it
// twice, fails it with a line that says why, and leaves the old target; the rest syncs.
TEST_F(SyncSafety, AFileThatKeepsChangingWhileCopiedFailsWithAClearLineAndLeavesTheOldTarget) {
    const std::string one = dir("c/one"), two = dir("c/two");
    const std::string big(3u << 20, 'x');
    writeFile(one + "/busy.log", big, kNew);
    writeFile(one + "/calm.txt", "calm", kNew);
    writeFile(two + "/busy.log", "old target", kOld);
    libchooks::Scope hooks;
    std::atomic<int> rewrites{0};
    libchooks::afterSourceChunk = [&](int in) {
        if (libchooks::pathOf(in) != one + "/busy.log") return;
        struct stat st{};
        ASSERT_EQ(::fstat(in, &st), 0);
        const std::string text(static_cast<std::size_t>(st.st_size), static_cast<char>('a' + rewrites++ % 20));
        int fd = ::open((one + "/busy.log").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    };
    _DUVA_TASK_DATA t = task(one, two);
    syncAll({t});
    libchooks::afterSourceChunk = nullptr;
    const std::string log = taskLog(t.taskNo);
    EXPECT_GE(rewrites.load(), 2);
    EXPECT_NE(log.find("[Failed] Overwrite File: " + two +
                       "/busy.log -The process cannot access the file because it is being used by another process."),
              std::string::npos)
        << log;
    EXPECT_EQ(testenv::readText(two + "/busy.log"), "old target");
    EXPECT_EQ(testenv::readText(two + "/calm.txt"), "calm");
    EXPECT_NE(log.find("Failed:\t   1\n"), std::string::npos) << log;
    EXPECT_TRUE(tempNamesIn(two).empty());
}

// A user's own files named as our temp files, in the source and in the target of a one-way
// task, are items like any other; our own leftovers are never items, and go from the target
// only, never from the folder the task only reads.
TEST_F(SyncSafety, OurTempNameAsAUsersFileIsSyncedAndNeverRemovedSilently) {
    const std::string one = dir("t/one"), two = dir("t/two");
    writeFile(one + "/.duva-tmp-0123456789ab", "my notes", kNew);
    writeFile(two + "/.duva-tmp-0123456789ab", "older notes", kOld);
    writeFile(two + "/.duva-tmp-fedcba987654", "target only", kOld);
    const std::string oursInOne = leftoverOfADeadWriter(one);
    const std::string oursInTwo = leftoverOfADeadWriter(two);
    ASSERT_FALSE(oursInOne.empty());
    ASSERT_FALSE(oursInTwo.empty());
    _DUVA_TASK_DATA t = task(one, two);
    t.deleteRedundant = 0;
    syncAll({t});
    const std::string log = taskLog(t.taskNo);
    EXPECT_EQ(testenv::readText(one + "/.duva-tmp-0123456789ab"), "my notes");
    EXPECT_EQ(testenv::readText(two + "/.duva-tmp-0123456789ab"), "my notes");
    EXPECT_EQ(testenv::readText(two + "/.duva-tmp-fedcba987654"), "target only");
    EXPECT_NE(log.find("[Successful] Overwrite File: " + two + "/.duva-tmp-0123456789ab"), std::string::npos) << log;
    // Ours stays where the task only reads, and goes where it writes.
    // In either order: ours has a random name.
    const std::vector<std::string> inOne = tempNamesIn(one);
    EXPECT_EQ(std::set<std::string>(inOne.begin(), inOne.end()),
              (std::set<std::string>{".duva-tmp-0123456789ab", oursInOne}));
    EXPECT_EQ(tempNamesIn(two), (std::vector<std::string>{".duva-tmp-0123456789ab", ".duva-tmp-fedcba987654"}));
    EXPECT_EQ(log.find(oursInOne), std::string::npos) << log;
}

// Every link to a folder left alone is a skipped item in the summary.
TEST_F(SyncSafety, TheSkippedTotalCountsTheFolderLinksLeftAlone) {
    const std::string one = dir("l/one"), two = dir("l/two");
    writeFile(dir("l/elsewhere/x.txt"), "x");
    writeFile(one + "/file.txt", "f", kNew);
    testenv::makeDirs(two);
    ASSERT_EQ(::symlink(dir("l/elsewhere").c_str(), (one + "/a").c_str()), 0);
    ASSERT_EQ(::symlink(dir("l/elsewhere").c_str(), (one + "/b").c_str()), 0);
    ASSERT_EQ(::symlink(dir("l/elsewhere").c_str(), (two + "/c").c_str()), 0);
    _DUVA_TASK_DATA t = task(one, two);
    syncAll({t});
    const std::string log = taskLog(t.taskNo);
    std::size_t lines = 0;
    for (std::size_t at = log.find("[Skipped] Folder Link: "); at != std::string::npos;
         at = log.find("[Skipped] Folder Link: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << log;
    EXPECT_NE(log.find("Skipped:\t   3\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Processed:\t   1/1\n"), std::string::npos) << log;
}
