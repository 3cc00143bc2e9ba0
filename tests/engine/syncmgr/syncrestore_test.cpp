// The restore-space check, restore and extract runs, and what a failed backup or copy leaves.
#include "SyncTestSupport.h"

#include <unistd.h>

#include "ChildLock.h"
#include "common/ResultCodes.h"
#include "common/archive/ArchiveEncoding.h"
#include "common/archive/AtomicArchiveFile.h"
#include "engine/restore/RestoreArchive.h"
#include "engine/restore/RestoreStamp.h"
#include "engine/syncmgr/ExtractName.h"

using namespace synctest;

namespace {

// The limit is set in megabytes while the store's current size is kept in bytes; this converts
// between them.
constexpr std::uint64_t kMB = 1048576;

std::string restoreRoot() {
    std::u16string root;
    EXPECT_EQ(CRestorePoint::getRestoreRoot(root), S_OK);
    return u8(root);
}

// Reads the store's running count, not the files on disk. The two can differ here: addOldPoint
// saves one byte but counts the size it was told.
std::uint64_t currentSize() {
    std::uint64_t bytes = 0;
    CRestorePoint::getCurrentSize(bytes);
    return bytes;
}

// A point of another task made earlier, holding `bytes` of saved copies on this PC.
std::string addOldPoint(std::uint32_t taskNo, std::int64_t created, std::uint64_t bytes) {
    // The store has one folder per task, named by its number in at least four digits: task 90
    // gives "0090". Each point in it is a stamped folder with a .REP description of the same name
    // beside it.
    char task[8];
    std::snprintf(task, sizeof task, "%04u", taskNo);
    const std::string stamp = u8(formatRestoreStamp(created, 1));
    const std::string folder = restoreRoot() + "/" + task + "/" + stamp;
    testenv::makeDirs(folder);
    // A token file is enough, since the space check goes by the size in the description and the
    // store's count.
    testenv::writeText(folder + "/saved.bin", "x");
    CAtomicArchiveFile file;
    EXPECT_EQ(file.open(u16(folder + ".REP")), S_OK);
    CArchive ar(file, CArchive::store);
    // The fields have no names, so their order and integer widths must match what the loader
    // reads. The size goes into the first of the two 64-bit fields and the second stays 0; the
    // pair list is empty.
    archiveWriteString(ar, CRestorePoint::kHeader);
    archiveWriteTime(ar, created);
    archiveWriteInt64(ar, bytes);
    archiveWriteInt64(ar, std::uint64_t{0});
    archiveWriteString(ar, u16(std::string(task) + "/" + stamp));
    archiveWriteString(ar, u"");
    ar << std::uint32_t{0} << std::uint32_t{0};
    archiveWriteString(ar, u16(folder));
    archiveWritePairList(ar, SyncPairList{});
    // The archive must have finished writing before the file under it is committed.
    ar.Close();
    file.commit();
    // The point was written without the engine's help, so the store's count has to be raised by
    // hand or the space check would not see it.
    CRestorePoint::adjustCurrentSize(static_cast<std::int64_t>(bytes));
    return folder + ".REP";
}

// Gives a file an exact size without writing its content; the added bytes read as zeros. A failed
// ASSERT leaves this helper only, and the calling test carries on.
void makeSized(const std::string& path, std::uint64_t bytes, std::int64_t mtime) {
    writeFile(path, "", mtime);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes)), 0);
    // Changing the length also changes the write time, so the time is set again afterwards. The
    // target has to stay older than the source for the run to overwrite it.
    ASSERT_EQ(platform::fs::setLastWriteTime(u16(path), ticksOf(mtime)), S_OK);
}

class SyncManagerRestore : public ManagerFixture {
protected:
    ScriptedPrompt prompt;
    TestWindow restoreWindow{"restore", journal};

    void sync(const std::vector<_DUVA_TASK_DATA>& tasks) { syncAll(tasks); }
    // The last message the main window got is the run's finish, so this means something only after
    // sync() has returned.
    std::uintptr_t runResult() const { return journal.of("main").back().wParam; }
    // Loads the points from the store afresh, so it shows what a run or restore left there and not
    // what a list in memory still holds.
    RestorePointList pointsOf(std::uint32_t taskNo) {
        RestorePointList points;
        CRestorePoint::loadRestorePoint(points, taskNo);
        return points;
    }
    void restore(const _DUVA_TASK_DATA& task, const RestorePointList& points) {
        // A test may restore twice; an earlier finish message left in the journal would end the
        // second wait before its restore had run.
        journal.clear();
        ASSERT_EQ(mgr->startRestore(&restoreWindow, task, points), S_OK);
        pumpUntil([&] { return journal.saw("restore", WM_SYNC_RESTORE_FINISHED); });
    }
};

// One row of the space check: the store before the run, the user's answer, and what must be left.
// `oldPointsLeft` goes by the same index as `oldPointsMB`.
struct SpaceCase {
    const char* name;
    std::uint64_t limitMB;
    std::vector<std::uint64_t> oldPointsMB;  // oldest first
    int answer;                              // the message box's answer
    std::size_t asked;
    const char* logged;                      // the code in the task's log, or null
    std::vector<bool> oldPointsLeft;
    bool overwritten;
    std::uint64_t storeMB;                   // what the store holds afterwards
};

// Each run must save 3 MB. A limit of 2 can't hold that even when empty, so no question is asked.
// 5 + 3 = 8 fits under 10. 5 + 3 + 3 = 11 doesn't: yes drops the oldest point and leaves 3 + 3 =
// 6, while no leaves the store at 8 and the file as it was.
const SpaceCase kSpaceCases[] = {
    {"need above the limit", 2, {}, platform::window::IDYES, 0, "0x87100014", {}, false, 0},
    {"room enough", 10, {5}, platform::window::IDYES, 0, nullptr, {true}, true, 8},
    {"yes frees the oldest", 10, {5, 3}, platform::window::IDYES, 1, nullptr, {false, true}, true, 6},
    {"no keeps everything", 10, {5, 3}, platform::window::IDNO, 1, "0x87100015", {true, true}, false, 8},
};

} // namespace

TEST_F(SyncManagerRestore, TheRestoreSpaceCheckAsksOnlyWhenFreeingOldPointsCanHelp) {
    std::uint32_t taskNo = 1;
    for (const SpaceCase& c : kSpaceCases) {
        SCOPED_TRACE(c.name);
        // A fresh store each time.
        testenv::removeTree(restoreRoot());
        // The count is kept apart from the files, so removing the tree alone would leave the last
        // case's size in it.
        CRestorePoint::setCurrentSize(0);
        CRestorePoint::setLimitSize(c.limitMB);
        std::vector<std::string> old;
        std::int64_t created = kOld;
        // Each point is made 100 seconds after the one before, so the first in the list is the
        // oldest. They belong to task 90, not the task being run: space is freed across tasks.
        for (std::uint64_t mb : c.oldPointsMB) old.push_back(addOldPoint(90, created += 100, mb * kMB));

        const std::string s = dir("s" + std::to_string(taskNo)), t = dir("t" + std::to_string(taskNo));
        writeFile(s + "/big.bin", "new", kNew);
        // What counts is the size of the file about to be replaced, not of the few bytes that
        // replace it.
        makeSized(t + "/big.bin", 3 * kMB, kOld);  // 3 MB to back up
        TestRow row("row", journal);
        _DUVA_TASK_DATA task = makeTask(taskNo, "space", s, t, &row);
        task.keepRestorePoints = 1;
        // An answer is scripted even where no question is expected; the count of questions asked
        // shows whether it was used.
        prompt.answers = {c.answer};
        prompt.asked.clear();
        prompt.owners.clear();
        sync({task});

        EXPECT_EQ(prompt.asked.size(), c.asked);
        if (c.asked) {
            EXPECT_EQ(prompt.asked[0], u"The remaining space of backup folder is not enough for current task, do you "
                                       u"want to delete oldest restore point and continue?");
            EXPECT_EQ(prompt.owners[0], main.getWindowHandle());
        }
        const std::string log = taskLog(taskNo);
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            EXPECT_EQ(runResult(), 0u);
            EXPECT_NE(log.find("Skipped:\t   1"), std::string::npos) << log;
        } else {
            EXPECT_EQ(runResult(), 1u) << log;
        }
        for (std::size_t i = 0; i < old.size(); ++i) EXPECT_EQ(testenv::exists(old[i]), c.oldPointsLeft[i]) << i;
        EXPECT_EQ(testenv::readText(t + "/big.bin") == "new", c.overwritten);
        // A run that is refused for lack of space must not leave a point of its own behind.
        EXPECT_EQ(pointsOf(taskNo).size(), c.overwritten ? 1u : 0u);
        EXPECT_EQ(currentSize(), c.storeMB * kMB);
        ++taskNo;
    }
}

TEST_F(SyncManagerRestore, ARestoreBringsBackWhatARunDeletedAndOverwroteAndRemovesThePoint) {
    writeFile(dir("s/o.txt"), "new content", kNew);
    writeFile(dir("s/newdir/x.txt"), "x");
    writeFile(dir("t/d1.txt"), "first", kOld);
    // The three old files get different times, so a restore that mixed them up or stamped them
    // with the present would show below.
    writeFile(dir("t/d2.txt"), "second", kOld + 5);
    writeFile(dir("t/o.txt"), "old content", kOld + 7);
    TestRow row("row", journal);
    _DUVA_TASK_DATA task = makeTask(4, "undo", dir("s"), dir("t"), &row);
    task.keepRestorePoints = 1;
    sync({task});
    ASSERT_EQ(runResult(), 1u);
    ASSERT_FALSE(testenv::exists(dir("t/d1.txt")));
    ASSERT_EQ(testenv::readText(dir("t/o.txt")), "new content");
    ASSERT_TRUE(testenv::exists(dir("t/newdir/x.txt")));
    RestorePointList points = pointsOf(4);
    ASSERT_EQ(points.size(), 1u);
    // Two deletes, one overwrite and one create make four; the new folder is not counted as a
    // file.
    EXPECT_EQ(points.front().fileCount(), 4u);

    restore(task, points);
    EXPECT_EQ(journal.of("restore").back().wParam, 1u);
    EXPECT_EQ(testenv::readText(dir("t/d1.txt")), "first");
    EXPECT_EQ(testenv::readText(dir("t/d2.txt")), "second");
    EXPECT_EQ(testenv::readText(dir("t/o.txt")), "old content");
    EXPECT_EQ(mtimeTicks(dir("t/d1.txt")), ticksOf(kOld));
    EXPECT_EQ(mtimeTicks(dir("t/d2.txt")), ticksOf(kOld + 5));
    EXPECT_EQ(mtimeTicks(dir("t/o.txt")), ticksOf(kOld + 7));
    // Created by the run, so gone again: the file first, then its folder.
    EXPECT_FALSE(testenv::exists(dir("t/newdir")));
    EXPECT_TRUE(pointsOf(4).empty());
    EXPECT_TRUE(journal.saw("restore", WM_SYNC_RESTORE_POINT_DONE));
    for (const Event& e : journal.of("restore")) {
        if (e.message == WM_SYNC_RESTORE_POINT_DONE) {
            // The message names the point by its creation time, cut to 32 bits. The list in memory
            // still has that time after the point itself has gone from the store.
            EXPECT_EQ(e.wParam, static_cast<std::uint32_t>(points.front().creationTime()));
        }
    }
    std::uintptr_t last = 0;
    for (const Event& e : journal.of("restore"))
        if (e.message == WM_SYNC_RESTORE_PROGRESS) last = e.wParam;
    EXPECT_EQ(last, 10000u);
    // The question about dropping the point belongs to a restore with a failed item; here the
    // point goes without one.
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_TRUE(journal.of("row").empty());  // a restore tells the task's row nothing
}

TEST_F(SyncManagerRestore, APointWhoseTargetsLieOutsideTheTaskRestoresNothing) {
    writeFile(dir("t/d1.txt"), "first");
    testenv::makeDirs(dir("s"));
    TestRow row("row", journal);
    _DUVA_TASK_DATA task = makeTask(7, "outside", dir("s"), dir("t"), &row);
    task.keepRestorePoints = 1;
    sync({task});
    ASSERT_FALSE(testenv::exists(dir("t/d1.txt")));
    RestorePointList points = pointsOf(7);
    ASSERT_EQ(points.size(), 1u);
    // The same point offered to a task of other folders: its targets are not that task's.
    testenv::makeDirs(dir("s2"));
    testenv::makeDirs(dir("t2"));
    // The task number is the same, so the number alone would let the point through; the folders
    // are what tells the two tasks apart. The refusal covers the whole point, which stays in the
    // store.
    _DUVA_TASK_DATA other = makeTask(7, "outside", dir("s2"), dir("t2"), &row);
    restore(other, points);
    EXPECT_EQ(journal.of("restore").back().wParam, 0u);
    EXPECT_FALSE(testenv::exists(dir("t/d1.txt")));
    EXPECT_EQ(pointsOf(7).size(), 1u);
    EXPECT_NE(taskLog(7).find("0x80070005"), std::string::npos) << taskLog(7);
}

TEST_F(SyncManagerRestore, AFailedItemAsksWhetherToDropThePointAndNoKeepsIt) {
    writeFile(dir("t/d1.txt"), "first");
    writeFile(dir("t/d2.txt"), "second");
    testenv::makeDirs(dir("s"));
    TestRow row("row", journal);
    _DUVA_TASK_DATA task = makeTask(5, "fail", dir("s"), dir("t"), &row);
    task.keepRestorePoints = 1;
    sync({task});
    RestorePointList points = pointsOf(5);
    ASSERT_EQ(points.size(), 1u);
    // One saved copy is lost: bringing that file back fails.
    SyncPairList inverse;
    // The list describes the way back: each source is a saved copy inside the point and each
    // target the file to bring back. Removing the first source makes just that item fail.
    ASSERT_EQ(points.front().getItemPairList(inverse), S_OK);
    ASSERT_EQ(::unlink(u8(inverse.front().source.fullPath.str()).c_str()), 0);

    prompt.answers = {platform::window::IDNO};
    restore(task, points);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0], u"There is error occurred during restore, do you want to delelte this restore point?");
    // The question belongs to the window that started the restore, not to the main window.
    EXPECT_EQ(prompt.owners[0], restoreWindow.getWindowHandle());
    EXPECT_EQ(journal.of("restore").back().wParam, 0u);
    EXPECT_FALSE(journal.saw("restore", WM_SYNC_RESTORE_POINT_DONE));
    EXPECT_EQ(pointsOf(5).size(), 1u);
}

TEST_F(SyncManagerRestore, ARestoreWhileAnotherProcessRunsTheTaskIsRefusedVisibly) {
    writeFile(dir("t/d1.txt"), "first");
    testenv::makeDirs(dir("s"));
    TestRow row("row", journal);
    _DUVA_TASK_DATA task = makeTask(6, "busy", dir("s"), dir("t"), &row);
    task.keepRestorePoints = 1;
    sync({task});
    RestorePointList points = pointsOf(6);
    ASSERT_EQ(points.size(), 1u);
    {
        // The braces matter: the child gives up the lock when the holder goes out of scope, and
        // the second restore below depends on that.
        ChildLockHolder holder("busy");
        restore(task, points);
    }
    EXPECT_EQ(journal.of("restore").back().wParam, 0u);
    EXPECT_FALSE(testenv::exists(dir("t/d1.txt")));
    EXPECT_EQ(pointsOf(6).size(), 1u);
    // The same code that a sync logs for a task locked by another process.
    EXPECT_NE(taskLog(6).find("0x800700B7"), std::string::npos) << taskLog(6);
    // Once the other run is over the restore goes through.
    restore(task, points);
    EXPECT_EQ(journal.of("restore").back().wParam, 1u);
    EXPECT_EQ(testenv::readText(dir("t/d1.txt")), "first");
}

TEST(SyncExtractName, MessagesTakeTheirSubjectWithoutForbiddenCharacters) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"A/B?", u"AB"},       {u"?", u"No Subject Email"}, {u"", u"No Subject Email"},
        {u"Re: \"x\" <y>|*\\", u"Re x y"}, {u"Plain", u"Plain"},
    };
    for (auto [subject, stem] : cases) EXPECT_EQ(messageFileStem(subject), stem) << u8(subject);
    _DUVA_SYNC_ITEM item;
    std::u16string target;
    item.name = u"A/B?";
    EXPECT_EQ(extractTarget(DATA_TYPE_EMAIL, u"/out/", item, target), S_OK);
    // A destination with or without a closing slash gives a single separator, and a message gets
    // .msg added to its stem.
    EXPECT_EQ(target, u"/out/AB.msg");
    item.name = u"report.txt";
    EXPECT_EQ(extractTarget(DATA_TYPE_FILE, u"/out", item, target), S_OK);
    EXPECT_EQ(target, u"/out/report.txt");
    // A file name out of a crafted description never leaves the destination.
    for (const char16_t* bad : {u"..", u"../x", u"a/b", u""}) {
        item.name = bad;
        // File names are refused rather than trimmed: a/b is an error here, while the subject A/B?
        // simply became AB. An empty name is refused as well.
        EXPECT_EQ(extractTarget(DATA_TYPE_FILE, u"/out", item, target), E_ACCESSDENIED) << u8(bad);
    }
}

TEST_F(SyncManagerRestore, AnExtractNamesMessagesBySubjectAndKeepsBothOnAClash) {
    TestWindow extract("extract", journal);
    // Saved copies lie in a restore point: an extract reads nothing from anywhere else.
    std::u16string restoreRoot;
    ASSERT_EQ(CRestorePoint::getRestoreRoot(restoreRoot), S_OK);
    const std::string saved = u8(restoreRoot) + "/0007/2024013113450700815";
    writeFile(saved + "/m1.msg", "one");
    writeFile(saved + "/m2.msg", "two");
    writeFile(saved + "/report.txt", "saved report");
    writeFile(dir("out/report.txt"), "already here");
    TestRow row("row", journal);
    _DUVA_TASK_DATA mail = makeTask(7, "mail", dir("x1"), dir("x2"), &row);
    // The type decides how targets are named: by the subject for this task, by the file name for
    // the plain one further down.
    mail.dataType = DATA_TYPE_EMAIL;
    _DUVA_SYNC_ITEM m1, m2, report;
    m1.name = u"A/B?";
    m1.fullPath = u16(saved + "/m1.msg");
    m2.name = u"?";
    m2.fullPath = u16(saved + "/m2.msg");
    report.name = u"report.txt";
    report.fullPath = u16(saved + "/report.txt");

    ASSERT_EQ(mgr->startSave(&extract, mail, {m1, m2}, u16(dir("out") + "/")), S_OK);
    pumpUntil([&] { return journal.saw("extract", WM_SYNC_SAVE_FINISHED); });
    EXPECT_EQ(journal.of("extract").back().wParam, 1u);
    EXPECT_EQ(testenv::readText(dir("out/AB.msg")), "one");
    EXPECT_EQ(testenv::readText(dir("out/No Subject Email.msg")), "two");
    std::vector<std::pair<std::uintptr_t, std::intptr_t>> progress;
    for (const Event& e : journal.of("extract"))
        if (e.message == WM_SYNC_SAVE_PROGRESS) progress.emplace_back(e.wParam, e.lParam);
    // Two items, so 5000 after the first and 10000 after the second; lParam is 1 for both, and
    // both arrive.
    EXPECT_EQ(progress, (std::vector<std::pair<std::uintptr_t, std::intptr_t>>{{5000, 1}, {10000, 1}}));

    journal.clear();
    ASSERT_EQ(mgr->startSave(&extract, makeTask(8, "files", dir("x1"), dir("x2"), &row), {report}, u16(dir("out"))), S_OK);
    pumpUntil([&] { return journal.saw("extract", WM_SYNC_SAVE_FINISHED); });
    EXPECT_EQ(journal.of("extract").back().wParam, 1u);
    EXPECT_EQ(testenv::readText(dir("out/report.txt")), "already here");
    // On a clash the number goes before the extension and the file already there keeps its name
    // and content.
    EXPECT_EQ(testenv::readText(dir("out/report (2).txt")), "saved report");
}

TEST_F(SyncManagerRestore, AFailedBackupLeavesTheTargetUntouched) {
    writeFile(dir("s/o.txt"), "new", kNew);
    writeFile(dir("t/o.txt"), "old", kOld);
    writeFile(dir("t/d.txt"), "keep me");
    factory.prepare = [](HookedDataIO& io) {
        // A failure code from the hook takes the place of the backup's own result, which makes a
        // full disk easy to play.
        io.beforeBackup = [](const _DUVA_SYNC_ITEM&) { return hresultFromWin32(win32::ERROR_DISK_FULL); };
    };
    TestRow row("row", journal);
    _DUVA_TASK_DATA task = makeTask(9, "nobackup", dir("s"), dir("t"), &row);
    // Without restore points there would be no backup to fail.
    task.keepRestorePoints = 1;
    sync({task});
    EXPECT_EQ(runResult(), 0u);
    EXPECT_EQ(testenv::readText(dir("t/o.txt")), "old");
    EXPECT_EQ(testenv::readText(dir("t/d.txt")), "keep me");
    const std::string log = taskLog(9);
    EXPECT_NE(log.find("[Failed] Delete File: " + dir("t/d.txt")), std::string::npos) << log;
    EXPECT_NE(log.find("[Failed] Overwrite File: " + dir("t/o.txt")), std::string::npos) << log;
    // The overwrite and the delete each need a backup first, so both count as failed and neither
    // file is touched.
    EXPECT_NE(log.find("Failed:\t   2"), std::string::npos) << log;
    EXPECT_TRUE(pointsOf(9).empty());  // it holds nothing, so it claims nothing
}

TEST_F(SyncManagerRestore, AFailedCopyLeavesTheTargetItWouldHaveReplaced) {
    writeFile(dir("s/o.txt"), "new", kNew);
    writeFile(dir("t/o.txt"), "old", kOld);
    factory.prepare = [](HookedDataIO& io) {
        // This task doesn't ask for restore points, so no saved copy could bring the old content
        // back. The target must therefore stay in place until the new content has arrived.
        io.beforeCopy = [](const _DUVA_SYNC_ITEM&) { return hresultFromWin32(win32::ERROR_DISK_FULL); };
    };
    TestRow row("row", journal);
    sync({makeTask(10, "nocopy", dir("s"), dir("t"), &row)});
    EXPECT_EQ(runResult(), 0u);
    EXPECT_EQ(testenv::readText(dir("t/o.txt")), "old");
}
