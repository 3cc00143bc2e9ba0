// New points, their contents and saving, listing, pruning and the size registry.
#include <gtest/gtest.h>

#include <memory>

#include <ctime>
#include <cstdlib>
#include <deque>
#include <thread>

#include "common/ResultCodes.h"
#include "engine/restore/RestoreStamp.h"
#include "platform/fs/FileInfo.h"
#include "platform/registry/RegistryKey.h"
#include "RestoreTestSupport.h"

using namespace restoretest;

namespace {

// Checks how a CRestorePoint is made, filled, saved and read back, and what that does to listing,
// pruning and the stored size. The usual path is a ScopedHome first, then a point, pairs handed
// over through addItem, save, and a second object loaded from descriptionPath, so that what is
// compared has been through the disk. ScriptedRandom feeds chosen random parts into the stamp,
// while backup and carriedOut describe an item as a run leaves it. The stored size spans points
// and tasks, so tests that check a change set a starting value and compare against it.
class ScriptedRandom : public IStampRandom {
public:
    // The list must hold at least one value, because next reads the front without looking whether
    // there is one.
    explicit ScriptedRandom(std::deque<int> values) : values_(std::move(values)) {}
    int next() override {
        int v = values_.front();
        // The last value stays in the list and is repeated from then on: {5, 9, 11} gives 5, 9,
        // 11, 11 and so on, and {5} gives 5 for good. A constructor that draws more often than the
        // script foresees therefore still gets a number.
        if (values_.size() > 1) values_.pop_front();
        return v;
    }

private:
    std::deque<int> values_;
};

// Works out the time part of a stamp without formatRestoreStamp, so the two can be checked against
// each other. Local time is used, not UTC: 13:45:07 on 31 January 2024 gives 20240131134507, which
// is 14 characters and fits the buffer with its terminator.
std::string localStamp14(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
    return buf;
}

// Sets the path of the saved copy and leaves the other fields as the type makes them. An empty
// path stands for an item of which no copy was saved, as with one the run created.
_DUVA_BACKUP_INFO backup(const std::u16string& savedPath) {
    _DUVA_BACKUP_INFO info;
    info.savedPath = savedPath;
    return info;
}

// Builds the pair as it looks after the run, with both the planned action and the result, since
// the two together decide whether addItem records it. The item lies directly in the root, so its
// name and relative path are the same. Pass folder as 1 for a folder; files keep the default 0.
_DUVA_SYNC_PAIR carriedOut(std::int32_t action, std::int32_t result, const std::u16string& target,
                           std::uint64_t size, std::int32_t folder = 0) {
    _DUVA_SYNC_PAIR pair;
    pair.action = action;
    pair.result = result;
    pair.folder = folder;
    pair.source.fullPath = u"/src/" + target;
    pair.source.size = size + 100;  // the run's source: not what the point saved
    pair.target.fullPath = u"/dst/" + target;
    pair.target.name = target;
    pair.target.relativePath = target;
    pair.target.size = size;
    pair.target.kind = folder;
    return pair;
}

} // namespace

TEST(RestorePointNew, StampIsLocalTimeAndRandomPartInTheTaskFolder) {
    testenv::ScopedHome home;
    // The constructor reads the clock itself, so its time can only be fenced in between two
    // readings. Later checks use point.creationTime() instead of the clock, as a new second may
    // have begun.
    const std::int64_t before = std::time(nullptr);
    CRestorePoint point(taskNumbered(7));
    const std::int64_t after = std::time(nullptr);

    ASSERT_GE(point.creationTime(), before);
    ASSERT_LE(point.creationTime(), after);
    // Skips the four digits of the task number and the slash, which are checked on the next line.
    const std::u16string stamp = point.relativeName().substr(5);
    ASSERT_EQ(point.relativeName().substr(0, 5), u"0007/");
    // 14 digits of time plus 5 of the random part.
    ASSERT_EQ(stamp.size(), 19u);
    for (char16_t c : stamp) EXPECT_TRUE(c >= u'0' && c <= u'9') << u8(stamp);
    EXPECT_EQ(u8(stamp.substr(0, 14)), localStamp14(point.creationTime()));
    EXPECT_LE(std::stoi(u8(stamp.substr(14))), 32767);

    const std::string folder = restoreRoot() + "/0007/" + u8(stamp);
    EXPECT_EQ(u8(point.folderPath()), folder);
    EXPECT_EQ(u8(point.descriptionPath()), folder + ".REP");
    // The constructor already makes the folder, because copies are saved into it while the run
    // goes on; the description follows at save.
    EXPECT_TRUE(platform::fs::isFolder(point.folderPath()));
    EXPECT_FALSE(testenv::exists(folder + ".REP")) << "nothing is written before save";

    // A small random part is padded with zeros, 815 to 00815, which keeps stamps at one length and
    // lets them be cut at position 14.
    EXPECT_EQ(formatRestoreStamp(point.creationTime(), 815).substr(14), u"00815");
}

TEST(RestorePointNew, RootsLieInTheSettingsFoldersAndAreCreated) {
    testenv::ScopedHome home;
    std::u16string client, server, remain;
    ASSERT_EQ(CRestorePoint::getRestoreRoot(client), S_OK);
    ASSERT_EQ(CRestorePoint::getSrvRestoreRoot(server), S_OK);
    ASSERT_EQ(CRestorePoint::getRemainFolder(remain), S_OK);
    // Points and kept descriptions lie side by side under one program's folder, the points saved
    // for other PCs under that of the server program. A mix-up of the two would let one side list
    // the other's points.
    EXPECT_EQ(u8(client), home.dataHome() + "/BRIMVALE/Duvanel/2.0/RestorePoint");
    EXPECT_EQ(u8(server), home.dataHome() + "/BRIMVALE/Kestrom/2.0/RestorePoint");
    EXPECT_EQ(u8(remain), home.dataHome() + "/BRIMVALE/Duvanel/2.0/RemainRestorePoint");
    EXPECT_TRUE(platform::fs::isFolder(client));
    EXPECT_TRUE(platform::fs::isFolder(server));
}

TEST(RestorePointNew, TakenStampIsDrawnAgain) {
    testenv::ScopedHome home;
    // Stamps of the coming seconds with the random parts 5 (folder taken) and 9 (a description
    // left without its folder) are taken; the point must draw until it finds a free one.
    const std::string taskFolder = restoreRoot() + "/0003";
    const std::int64_t now = std::time(nullptr);
    // The constructor takes its own time a little after this reading, so the stamps of five
    // seconds, now to now + 4, are occupied. With one second alone the test would fail whenever
    // the clock moved on in between.
    for (std::int64_t t = now; t < now + 5; ++t) {
        testenv::makeDirs(taskFolder + "/" + u8(formatRestoreStamp(t, 5)));
        // The content shows later that the older folder was neither reused nor emptied.
        testenv::writeText(taskFolder + "/" + u8(formatRestoreStamp(t, 5)) + "/keep.txt", "older point");
        testenv::writeText(taskFolder + "/" + u8(formatRestoreStamp(t, 9)) + ".REP", "older description");
    }
    // The first draw meets a folder, the second a description, and the third is free, so both
    // kinds of clash are passed in a single construction.
    ScriptedRandom random({5, 9, 11});
    CRestorePoint point(taskNumbered(3), random);

    // The expected name is built from the time the point reports, which may be later than now.
    EXPECT_EQ(u8(point.relativeName()), "0003/" + u8(formatRestoreStamp(point.creationTime(), 11)));
    const std::string taken = taskFolder + "/" + u8(formatRestoreStamp(point.creationTime(), 5));
    EXPECT_EQ(testenv::readText(taken + "/keep.txt"), "older point");
    EXPECT_FALSE(testenv::exists(taskFolder + "/" + u8(formatRestoreStamp(point.creationTime(), 9))))
        << "the folder made for a stamp whose description exists is taken back";

    // A random source that only ever repeats a taken stamp ends in a failure, not a shared folder.
    ScriptedRandom stuck({5});
    // The script yields 5 without end, so this also needs the number of draws to be bounded; an
    // endless search would hang here. The failure leaves the constructor as a thrown HRESULT.
    EXPECT_THROW(CRestorePoint(taskNumbered(3), stuck), HRESULT);
}

TEST(RestorePointSize, RegistryDefaultsAndValues) {
    testenv::ScopedHome home;
    EXPECT_EQ(CRestorePoint::getLimitSize(), 2024u);
    // A value other than 0 shows that the output is cleared even when the call fails.
    std::uint64_t bytes = 99;
    EXPECT_EQ(CRestorePoint::getCurrentSize(bytes), E_FILE_NOT_FOUND);
    EXPECT_EQ(bytes, 0u);

    ASSERT_EQ(CRestorePoint::setLimitSize(10), S_OK);
    EXPECT_EQ(CRestorePoint::getLimitSize(), 10u);
    ASSERT_EQ(CRestorePoint::setCurrentSize(100), S_OK);
    std::uint64_t written = 0;
    // The second argument receives the size after the change, here 100 - 30 = 70.
    ASSERT_EQ(CRestorePoint::adjustCurrentSize(-30, &written), S_OK);
    EXPECT_EQ(written, 70u);
    // The size is unsigned, so 70 - 1000 has to be held at 0 rather than wrap round to a huge
    // number that would make the store look full.
    ASSERT_EQ(CRestorePoint::adjustCurrentSize(-1000, &written), S_OK);
    EXPECT_EQ(written, 0u) << "never below 0";
    EXPECT_EQ(currentSize(), 0u);
}

TEST(RestorePointSize, UnreadableCurrentSizeCountsAsZero) {
    testenv::ScopedHome home;
    platform::registry::RegistryKey key;
    ASSERT_EQ(platform::registry::RegistryKey::create(platform::registry::Root::CurrentUser,
                                                      u"Software\\Brimvale\\Duvanel\\RestorePoint", key),
              0u);
    // Both values are stored with a type their readers don't accept: the current size as a DWORD,
    // the limit as a string. The limit then falls back to its default of 2024 instead of 5.
    ASSERT_EQ(key.setDword(u"CURRENT SIZE", 77), 0u);
    ASSERT_EQ(key.setString(u"MAX SIZE", u"5"), 0u);
    EXPECT_EQ(CRestorePoint::getLimitSize(), 2024u);
    std::uint64_t bytes = 1;
    EXPECT_TRUE(FAILED(CRestorePoint::getCurrentSize(bytes)));
    EXPECT_EQ(bytes, 0u);
    std::uint64_t written = 0;
    // The adjustment starts from 0, not 77, and stores a value that can be read again, so one bad
    // value doesn't block later counting.
    ASSERT_EQ(CRestorePoint::adjustCurrentSize(12, &written), S_OK);
    EXPECT_EQ(written, 12u);
    EXPECT_EQ(currentSize(), 12u);
}

TEST(RestorePointContents, DeletesAndOverwriteGiveInversePairsAndRaiseTheSize) {
    testenv::ScopedHome home;
    // Starting from 1000 shows that save adds to the size and doesn't replace it.
    ASSERT_EQ(CRestorePoint::setCurrentSize(1000), S_OK);
    CRestorePoint point(taskNumbered(1));
    const std::u16string saved = point.folderPath();

    // Gives the copy a path inside the point's folder, which makes its bytes count as local. No
    // file is written there: the sizes come from the pairs.
    auto add = [&point, &saved](const char16_t* name, std::int32_t action, std::int32_t result, std::uint64_t size) {
        return point.addItem(backup(saved + u"/" + name), carriedOut(action, result, name, size));
    };
    ASSERT_EQ(add(u"a", SYNC_ACTION_DELETE, SYNC_RESULT_DELETED, 10), S_OK);
    ASSERT_EQ(add(u"b", SYNC_ACTION_ASK_DELETE, SYNC_RESULT_DELETED, 20), S_OK);
    ASSERT_EQ(add(u"c", SYNC_ACTION_OVERWRITE, SYNC_RESULT_OVERWRITTEN, 40), S_OK);
    // Pairs that changed nothing or failed are not recorded.
    ASSERT_EQ(add(u"d", SYNC_ACTION_SAME, SYNC_RESULT_NONE, 1), S_OK);
    ASSERT_EQ(add(u"e", SYNC_ACTION_OVERWRITE, SYNC_RESULT_FAILED, 1), S_OK);
    ASSERT_EQ(point.save(), S_OK);

    // 1000 + 10 + 20 + 40. Had the run's source sizes been counted, 110 + 120 + 140 would have
    // given 1370.
    EXPECT_EQ(currentSize(), 1070u);
    // A fresh object sees just what the description holds, so the checks below cover writing and
    // reading together.
    CRestorePoint loaded(point.descriptionPath());
    EXPECT_EQ(loaded.pairCount(), 3u);
    EXPECT_EQ(loaded.fileCount(), 3u);
    EXPECT_EQ(loaded.localBytes(), 70u);
    EXPECT_EQ(loaded.remoteBytes(), 0u);
    EXPECT_EQ(loaded.creationTime(), point.creationTime());
    SyncPairList pairs;
    ASSERT_EQ(loaded.getItemPairList(pairs), S_OK);
    std::vector<std::int32_t> actions;
    for (const auto& pair : pairs) actions.push_back(pair.action);
    // Undoing a deletion means creating the item again, whether or not the run had asked first;
    // undoing an overwrite means overwriting once more. The pairs come back in the order they were
    // added.
    EXPECT_EQ(actions, (std::vector<std::int32_t>{SYNC_ACTION_CREATE, SYNC_ACTION_CREATE, SYNC_ACTION_OVERWRITE}));
    const _DUVA_SYNC_PAIR& overwrite = pairs.back();
    EXPECT_EQ(overwrite.source.fullPath, saved + u"/c") << "the saved copy is what goes back";
    // The size belongs to the saved copy, 40, and not to the file that replaced it, 140.
    EXPECT_EQ(overwrite.source.size, 40u);
    EXPECT_EQ(overwrite.target.fullPath, u"/dst/c");
}

TEST(RestorePointContents, CreatedItemsAndRemoteCopies) {
    testenv::ScopedHome home;
    // No size is set beforehand, so the check for 0 at the end shows that neither created items
    // nor a remote copy add to it.
    CRestorePoint point(taskNumbered(2));
    // A created folder is undone by deleting it and is no file; a created file likewise.
    ASSERT_EQ(point.addItem(backup(u""), carriedOut(SYNC_ACTION_CREATE, SYNC_RESULT_CREATED, u"dir", 0, 1)), S_OK);
    ASSERT_EQ(point.addItem(backup(u""), carriedOut(SYNC_ACTION_CREATE, SYNC_RESULT_CREATED, u"new", 3)), S_OK);
    // A copy saved on a server counts as remote bytes, not in this PC's size.
    ASSERT_EQ(point.addItem(backup(u"\\\\pc2\\/srv/RestorePoint/x"),
                            carriedOut(SYNC_ACTION_DELETE, SYNC_RESULT_DELETED, u"gone", 8)),
              S_OK);
    ASSERT_EQ(point.save(), S_OK);

    CRestorePoint loaded(point.descriptionPath());
    // The created file and the deleted one; the folder is left out here but still has its pair,
    // which makes three pairs below.
    EXPECT_EQ(loaded.fileCount(), 2u);
    EXPECT_EQ(loaded.localBytes(), 0u);
    EXPECT_EQ(loaded.remoteBytes(), 8u);
    EXPECT_EQ(currentSize(), 0u);
    SyncPairList pairs;
    ASSERT_EQ(loaded.getItemPairList(pairs), S_OK);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs.front().action, SYNC_ACTION_DELETE);
    // The folder mark must survive, since the undo has to delete a folder here and not a file.
    EXPECT_EQ(pairs.front().folder, 1);
    EXPECT_EQ(pairs.front().target.fullPath, u"/dst/dir");
}

TEST(RestorePointContents, RunThatChangedNothingLeavesNoPoint) {
    testenv::ScopedHome home;
    CRestorePoint point(taskNumbered(4));
    // A folder present on both sides is walked through (action 9, result overwritten) and
    // backed up as an empty folder; that is no change.
    const std::string folder = u8(point.folderPath());
    // A real subfolder makes the point's folder non-empty, so save has to clear a tree and not
    // just one empty folder.
    testenv::makeDirs(folder + "/both");
    ASSERT_EQ(point.addItem(backup(point.folderPath() + u"/both"),
                            carriedOut(SYNC_ACTION_FOLDER_BOTH, SYNC_RESULT_OVERWRITTEN, u"both", 0, 1)),
              S_OK);
    ASSERT_EQ(point.addItem(backup(u""), carriedOut(SYNC_ACTION_SAME, SYNC_RESULT_NONE, u"same", 5)), S_OK);
    ASSERT_EQ(point.save(), S_OK);

    EXPECT_FALSE(testenv::exists(folder));
    EXPECT_FALSE(testenv::exists(folder + ".REP"));
    std::uint64_t bytes = 0;
    // Not found differs from a stored 0: it shows that save didn't write the value at all.
    EXPECT_EQ(CRestorePoint::getCurrentSize(bytes), E_FILE_NOT_FOUND) << "the size was not touched";
    RestorePointList points;
    // The code for a missing file, not for a missing path, shows that the task folder itself stays
    // behind.
    EXPECT_EQ(CRestorePoint::loadRestorePoint(points, 4), E_FILE_NOT_FOUND);
}

TEST(RestorePointContents, FailedWriteLeavesNoDescriptionAndNoSize) {
    testenv::ScopedHome home;
    CRestorePoint point(taskNumbered(5));
    ASSERT_EQ(point.addItem(backup(point.folderPath() + u"/a"),
                            carriedOut(SYNC_ACTION_DELETE, SYNC_RESULT_DELETED, u"a", 9)),
              S_OK);
    // The task folder is gone: the description cannot be written.
    testenv::removeTree(restoreRoot() + "/0005");
    EXPECT_TRUE(FAILED(point.save()));
    // The 9 bytes may count only once a description names them. Otherwise the size would hold
    // bytes that no later removal could subtract.
    EXPECT_EQ(currentSize(), 0u);
    EXPECT_FALSE(testenv::exists(u8(point.descriptionPath())));
}

TEST(RestorePointList, DamagedDescriptionsAreSkippedAndPointsComeOldestFirst) {
    testenv::ScopedHome home;
    const std::string dir = restoreRoot() + "/0009";
    testenv::makeDirs(dir);
    Description newer;
    newer.creationTime = 2000;
    newer.relativeName = u"0009/a";
    // Copying first keeps the two descriptions alike except for time and name, so the order found
    // below can come from nothing else.
    Description older = newer;
    older.creationTime = 1000;
    older.relativeName = u"0009/b";
    // Name order is the reverse of time order.
    writeDescription(dir + "/a.REP", newer);
    writeDescription(dir + "/b.REP", older);
    // Its fields are those of a good description and only the third argument differs, so accepting
    // it would show up as a third point with time 1000.
    writeDescription(dir + "/c.REP", older, u"NotARestorePoint");
    testenv::writeText(dir + "/d.REP", "");
    testenv::writeText(dir + "/notes.txt", "not a description");

    std::int32_t exists = 0;
    EXPECT_EQ(CRestorePoint::checkRestorePointExist(9, exists), S_OK);
    EXPECT_EQ(exists, 1);

    RestorePointList points;
    ASSERT_EQ(CRestorePoint::loadRestorePoint(points, 9), S_OK);
    ASSERT_EQ(points.size(), 2u);
    // Going by file name would put a, with time 2000, in front.
    EXPECT_EQ(points.front().creationTime(), 1000);
    EXPECT_EQ(points.back().creationTime(), 2000);
    EXPECT_EQ(u8(points.front().descriptionPath()), dir + "/b.REP");
    EXPECT_TRUE(testenv::exists(dir + "/c.REP")) << "a damaged description stays on disk";

    // Every task's points together, still oldest first.
    testenv::makeDirs(restoreRoot() + "/0010");
    // The time 1500 falls between the other task's two points. Joining the lists task by task
    // would give 1000, 2000, 1500, so the sort has to run over the joined list.
    writeDescription(restoreRoot() + "/0010/x.REP", [] {
        Description d;
        d.creationTime = 1500;
        return d;
    }());
    RestorePointList all;
    ASSERT_EQ(CRestorePoint::loadAllRestorePoint(all), S_OK);
    std::vector<std::int64_t> times;
    for (const auto& p : all) times.push_back(p.creationTime());
    EXPECT_EQ(times, (std::vector<std::int64_t>{1000, 1500, 2000}));
}

// A run killed while it saved copies leaves a point folder without its description; loading the
// task's points removes it (its bytes were never counted), but never the folder of a run that
// still goes on, nor anything that is no point folder.
TEST(RestorePointList, FoldersWithoutTheirDescriptionGoWhenThePointsAreLoaded) {
    testenv::ScopedHome home;
    testenv::TempDir outside;
    // This file lies behind the link made below and shows whether clearing the store ever followed
    // it.
    testenv::writeText(outside / "keep.txt", "outside");
    const std::string dir = restoreRoot() + "/0011";
    Description complete;
    // The one complete point: its folder and description share a stamp, which is what protects the
    // folder.
    complete.creationTime = 1000;
    complete.localBytes = 5;
    complete.relativeName = u"0011/20240101000000000001";
    testenv::makeDirs(dir + "/20240101000000000001");
    testenv::writeText(dir + "/20240101000000000001/a.txt", "saved");
    writeDescription(dir + "/20240101000000000001.REP", complete);
    testenv::makeDirs(dir + "/20240101000000000002/sub");
    testenv::writeText(dir + "/20240101000000000002/sub/b.txt", "half a backup");
    // The name is no stamp, so the folder must stay although no description goes with it.
    testenv::makeDirs(dir + "/notes");
    ::symlink(outside.path().c_str(), (dir + "/20240101000000000003").c_str());
    // Equal to the complete point's local bytes. Subtracting anything for the half-saved folder
    // would drop it below 5.
    ASSERT_EQ(CRestorePoint::setCurrentSize(5), S_OK);
    // Held by pointer so that the test can end the run later by destroying the object, while its
    // folder stays on disk.
    auto running = std::make_unique<CRestorePoint>(taskNumbered(11));
    testenv::writeText(u8(running->folderPath()) + "/c.txt", "being saved");

    RestorePointList points;
    ASSERT_EQ(CRestorePoint::loadRestorePoint(points, 11), S_OK);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_TRUE(testenv::exists(dir + "/20240101000000000001/a.txt"));
    EXPECT_FALSE(testenv::exists(dir + "/20240101000000000002"));
    EXPECT_TRUE(testenv::exists(u8(running->folderPath()) + "/c.txt")) << "a running point was removed";
    EXPECT_TRUE(testenv::exists(dir + "/notes"));
    // The link has a name like a stamp, yet what it points to must be untouched.
    EXPECT_EQ(testenv::readText(outside / "keep.txt"), "outside");
    std::uint64_t size = 0;
    ASSERT_EQ(CRestorePoint::getCurrentSize(size), S_OK);
    EXPECT_EQ(size, 5u);

    // Its run ends without a description (it was killed, say): the next load takes it away.
    const std::string left = u8(running->folderPath());
    running.reset();
    ASSERT_EQ(CRestorePoint::loadRestorePoint(points, 11), S_OK);
    EXPECT_FALSE(testenv::exists(left));
    ASSERT_EQ(CRestorePoint::getCurrentSize(size), S_OK);
    EXPECT_EQ(size, 5u);
}

TEST(RestorePointList, TasksWithoutPoints) {
    testenv::ScopedHome home;
    std::int32_t exists = 1;
    EXPECT_EQ(CRestorePoint::checkRestorePointExist(11, exists), E_PATH_NOT_FOUND);
    EXPECT_EQ(exists, 0);
    // The list starts with one element, so the check below shows that a failed load empties it
    // instead of leaving stale points.
    RestorePointList points(1);
    EXPECT_EQ(CRestorePoint::loadRestorePoint(points, 11), E_PATH_NOT_FOUND);
    EXPECT_TRUE(points.empty());

    // With the task folder present but empty, the existence check succeeds and answers 0, while
    // loading reports a missing file. Callers can thus tell a task that has no folder from one
    // that has no points.
    testenv::makeDirs(restoreRoot() + "/0011");
    exists = 1;
    EXPECT_EQ(CRestorePoint::checkRestorePointExist(11, exists), S_OK);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(CRestorePoint::loadRestorePoint(points, 11), E_FILE_NOT_FOUND);
}

TEST(RestorePointList, PruneKeepsFromTheGivenTimeNewestFirst) {
    testenv::ScopedHome home;
    const std::string dir = restoreRoot() + "/0001";
    testenv::makeDirs(dir);
    for (int t : {300, 100, 200}) {
        Description d;
        d.creationTime = t;
        writeDescription(dir + "/" + std::to_string(t) + ".REP", d);
    }
    RestorePointList points;
    ASSERT_EQ(CRestorePoint::loadRestorePoint(points, 1), S_OK);
    // The limit itself is kept: 200 stays and 100 goes. The list is also turned round, from oldest
    // first as loaded to newest first.
    pruneRestorePointList(points, 200);
    std::vector<std::int64_t> times;
    for (const auto& p : points) times.push_back(p.creationTime());
    EXPECT_EQ(times, (std::vector<std::int64_t>{300, 200}));
}

// The work of a child process; runs only when the test below starts this program again.
TEST(RestorePointChild, AddToCurrentSize) {
    // In a normal run the variable is not set and the test is skipped, so the size isn't changed
    // outside the child processes.
    if (!std::getenv("RESTORE_CHILD_ADDS")) GTEST_SKIP() << "a child of the test below only";
    const int adds = std::atoi(std::getenv("RESTORE_CHILD_ADDS"));
    // The assertion ends the test at the first failed adjustment, and the child's exit status
    // carries that to the parent.
    for (int i = 0; i < adds; ++i) ASSERT_EQ(CRestorePoint::adjustCurrentSize(1), S_OK) << i;
}

TEST(RestorePointSize, ConcurrentProcessesLoseNoAdjustment) {
    testenv::ScopedHome home;
    std::vector<std::thread> children;
    // Starting at -1 makes a child that never reported count as failed. Every thread writes its
    // own element, so no lock is needed, but the vector must outlive the threads.
    std::vector<int> status(4, -1);
    for (int i = 0; i < 4; ++i)
        children.emplace_back([&status, i] {
            // The filter is essential: without it the child would run this test too and start
            // further children.
            status[i] = testenv::runProcess(testenv::selfExe(), {"--gtest_filter=RestorePointChild.AddToCurrentSize"},
                                            {{"RESTORE_CHILD_ADDS", "250"}});
        });
    // Joining comes before reading status, as the threads still write to it until then.
    for (auto& t : children) t.join();
    EXPECT_EQ(status, std::vector<int>(4, 0));
    // 4 children with 250 adds each. If two processes read the same old size and both wrote it
    // back plus 1, the sum would fall short.
    EXPECT_EQ(currentSize(), 1000u);
}
