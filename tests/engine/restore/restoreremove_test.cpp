// Removing points, kept descriptions, the server part, and freeing space.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "common/ResultCodes.h"
#include "platform/fs/Listing.h"
#include "platform/path/Path.h"
#include "platform/text/Format.h"
#include "RestoreTestSupport.h"

using namespace restoretest;

namespace {

// Lays finished points on disk without a run, then checks what removing them, freeing space and
// talking to the server do to the folders, descriptions and stored size. storedPoint leaves the
// size alone, so tests that check it call setCurrentSize first and follow the differences from
// there. FakeServer answers with preset results and records the calls it gets, which shows both
// what was asked of the server and in which cases nothing was. What remains is read with names,
// often from the remain folder, where descriptions wait whose server part still exists. taskFolder
// pads the number to four digits, 4 to 0004, to match the store's layout.
std::string taskFolder(std::uint32_t taskNo) { return restoreRoot() + "/" + u8(platform::format(u"%04d", taskNo)); }

// A point on disk with the given fields: its folder holds one saved copy.
std::string storedPoint(std::uint32_t taskNo, const std::string& stamp, std::int64_t time, std::uint64_t local,
                        std::uint64_t remote = 0, const std::u16string& remotePath = u"") {
    const std::string folder = taskFolder(taskNo) + "/" + stamp;
    testenv::makeDirs(folder);
    testenv::writeText(folder + "/saved.txt", "saved copy");
    Description d;
    d.creationTime = time;
    // The byte counts are free numbers, unrelated to the 10 bytes in saved.txt. The size tests
    // thus show that removal subtracts what the description says and doesn't measure the folder.
    d.localBytes = local;
    d.remoteBytes = remote;
    d.relativeName = platform::format(u"%04d", taskNo) + u"/" + u16(stamp);
    d.remotePath = remotePath;
    d.folderPath = u16(folder);
    // The description lies beside the folder under the same stamp. Callers get the folder back and
    // append .REP to reach it.
    writeDescription(folder + ".REP", d);
    return folder;
}

// Sorts the names, as a listing promises no order. A folder that can't be listed gives an empty
// result, so an empty answer means either that nothing is in it or that it is gone.
std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    std::vector<platform::fs::DirEntry> entries;
    if (FAILED(platform::fs::listFolder(u16(folder), entries))) return out;
    for (const auto& e : entries) out.push_back(u8(e.name));
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(RestorePointRemove, LocalPointGoesWithItsSize) {
    testenv::ScopedHome home;
    const std::string folder = storedPoint(1, "p", 100, 30);
    ASSERT_EQ(CRestorePoint::setCurrentSize(50), S_OK);
    CRestorePoint point(u16(folder + ".REP"));
    // Without the server part no server is needed, and null will do.
    ASSERT_EQ(point.remove(false, nullptr, false), S_OK);
    EXPECT_FALSE(testenv::exists(folder));
    EXPECT_FALSE(testenv::exists(folder + ".REP"));
    // 50 - 30; the point's own bytes leave the size and the other 20 stay.
    EXPECT_EQ(currentSize(), 20u);
    EXPECT_TRUE(names(remainFolder()).empty()) << "a point without remote bytes keeps no description";

    // A point whose folder is already gone is removed all the same.
    const std::string second = storedPoint(1, "q", 200, 5);
    // With the folder gone there is nothing to delete, yet the description must still go and its 5
    // bytes must still be subtracted, or the point could never be cleared from the list.
    testenv::removeTree(second);
    CRestorePoint gone(u16(second + ".REP"));
    EXPECT_EQ(gone.remove(false, nullptr, false), S_OK);
    EXPECT_FALSE(testenv::exists(second + ".REP"));
    EXPECT_EQ(currentSize(), 15u);
}

TEST(RestorePointRemove, FailingServerLeavesEverythingLocalAsItWas) {
    testenv::ScopedHome home;
    // A remote path is the server's name, a backslash, and the path on that server. Only the last
    // part is sent to the server.
    const std::u16string remotePath = u"\\\\pc2\\/srv/RestorePoint/PC1/ann/0002/p";
    const std::string folder = storedPoint(2, "p", 100, 30, 70, remotePath);
    ASSERT_EQ(CRestorePoint::setCurrentSize(100), S_OK);
    CRestorePoint point(u16(folder + ".REP"));

    FakeServer deleteFails;
    deleteFails.deleteResult = E_NET_CLOSED;
    // The server's deletion comes first. When it fails, its size must not be reported, since the
    // 70 bytes are still there.
    EXPECT_EQ(point.remove(true, &deleteFails, false), E_NET_CLOSED);
    EXPECT_TRUE(deleteFails.sizeReports.empty());

    FakeServer sizeFails;
    sizeFails.sizeResult = E_NET_CLOSED;
    // Here the deletion went through and only the report failed. The error still stops the removal
    // before the local part, so the point stays listed and can be removed again.
    EXPECT_EQ(point.remove(true, &sizeFails, false), E_NET_CLOSED);

    EXPECT_EQ(testenv::readText(folder + "/saved.txt"), "saved copy");
    EXPECT_TRUE(testenv::exists(folder + ".REP"));
    EXPECT_EQ(currentSize(), 100u);
    EXPECT_TRUE(names(remainFolder()).empty());

    FakeServer server;
    // The same object is used after two failures, so they must not have changed its state.
    ASSERT_EQ(point.remove(true, &server, false), S_OK);
    EXPECT_EQ(server.deleted, std::vector<std::u16string>{u"/srv/RestorePoint/PC1/ann/0002/p"});
    EXPECT_EQ(server.sizeReports, (std::vector<std::pair<std::uint64_t, std::int32_t>>{{70, 1}}));
    EXPECT_FALSE(testenv::exists(folder));
    EXPECT_FALSE(testenv::exists(folder + ".REP"));
    // 100 - 30 local bytes. That this equals the 70 remote bytes is chance: those are reported to
    // the server and don't touch the local size.
    EXPECT_EQ(currentSize(), 70u);
}

TEST(RestorePointRemove, KeptDescriptionsTakeNumberedNames) {
    testenv::ScopedHome home;
    const std::string folder = storedPoint(3, "20240131134507", 100, 0, 9, u"\\\\pc2\\/srv/x/0003/20240131134507");
    CRestorePoint point(u16(folder + ".REP"));
    // Called three times on the same point, which works because the description is copied and its
    // original stays in place.
    ASSERT_EQ(point._backupRemain(), S_OK);
    ASSERT_EQ(point._backupRemain(), S_OK);
    ASSERT_EQ(point._backupRemain(), S_OK);
    // The first copy keeps the plain name and later ones count from 2, so no earlier copy is
    // overwritten. A space sorts before a dot, which is why the plain name comes last here.
    EXPECT_EQ(names(remainFolder()), (std::vector<std::string>{"20240131134507 (2).REP", "20240131134507 (3).REP",
                                                               "20240131134507.REP"}));
    EXPECT_EQ(testenv::readBytes(remainFolder() + "/20240131134507 (2).REP"), testenv::readBytes(folder + ".REP"));
}

TEST(RestorePointRemove, RemovingATaskKeepsDescriptionsOfServerParts) {
    testenv::ScopedHome home;
    const std::string local = storedPoint(4, "a", 100, 10);
    const std::string remote = storedPoint(4, "b", 200, 20, 5, u"\\\\pc2\\/srv/x/0004/b");
    const std::string other = storedPoint(5, "c", 300, 40);
    ASSERT_EQ(CRestorePoint::setCurrentSize(70), S_OK);

    // No server is passed, so b's part there can't be deleted now. Its description is kept to make
    // that possible later, while a has no remote bytes and leaves nothing.
    CRestorePoint::removeRestorePoint(4);
    EXPECT_TRUE(names(taskFolder(4)).empty());
    EXPECT_EQ(names(remainFolder()), std::vector<std::string>{"b.REP"});
    EXPECT_TRUE(testenv::exists(other + ".REP"));
    // 70 - 10 - 20. Keeping b's description doesn't keep its local bytes in the size.
    EXPECT_EQ(currentSize(), 40u);
}

TEST(RestorePointRemove, CraftedDescriptionsDeleteNothingOutsideTheRoot) {
    testenv::ScopedHome home;
    testenv::TempDir outside;
    const std::string victim = outside / "victim";
    testenv::makeDirs(victim);
    testenv::writeText(victim + "/precious.txt", "keep me");
    ASSERT_EQ(CRestorePoint::setCurrentSize(1000), S_OK);

    // 1: a description in the store whose folder field names a folder elsewhere.
    testenv::makeDirs(taskFolder(6));
    Description d;
    d.creationTime = 100;
    // The two points count 1 and 2 bytes, so the final size tells which was removed: 999 for this
    // one, 998 for the linked one, 997 for both.
    d.localBytes = 1;
    // What gets deleted has to follow from where the description lies, not from this field, which
    // is plain file content and can name any folder.
    d.folderPath = u16(victim);
    writeDescription(taskFolder(6) + "/x.REP", d);
    // 2: a task folder that is a link to a folder elsewhere, holding a point.
    testenv::makeDirs(outside / "y");
    testenv::writeText(outside / "y/keep.txt", "keep me too");
    Description linked;
    linked.creationTime = 200;
    linked.localBytes = 2;
    linked.folderPath = u16(outside / "y");
    writeDescription(outside / "y.REP", linked);
    // The link has the name of a task folder, so going by names alone would reach the point behind
    // it.
    ASSERT_EQ(::symlink(outside.path().c_str(), taskFolder(7).c_str()), 0);

    CRestorePoint::removeRestorePoint(6);
    CRestorePoint::removeRestorePoint(7);
    EXPECT_EQ(CRestorePoint::releaseSpace(100), S_OK) << "a linked task folder is no part of the store";

    EXPECT_EQ(testenv::readText(victim + "/precious.txt"), "keep me");
    EXPECT_FALSE(testenv::exists(taskFolder(6) + "/x.REP")) << "the description inside the root does go";
    EXPECT_EQ(testenv::readText(outside / "y/keep.txt"), "keep me too");
    EXPECT_TRUE(testenv::exists(outside / "y.REP"));
    EXPECT_EQ(currentSize(), 999u) << "only the removed point counts";

    // 3: a description outside the store altogether.
    CRestorePoint stray(u16(outside / "y.REP"));
    // The refusal comes before anything is touched: both the description and its folder must still
    // be there afterwards.
    EXPECT_EQ(stray.remove(false, nullptr, true), E_ACCESSDENIED);
    EXPECT_TRUE(testenv::exists(outside / "y.REP"));
    EXPECT_TRUE(testenv::exists(outside / "y/keep.txt"));
}

TEST(RestorePointRemove, ReleaseSpaceRemovesOldestUntilEnough) {
    testenv::ScopedHome home;
    // The oldest and the newest point share task 1 with the middle one in task 2, so the order
    // must come from time across tasks and not from going through one task after another.
    const std::string oldest = storedPoint(1, "a", 100, 50);
    const std::string middle = storedPoint(2, "b", 200, 50);
    const std::string newest = storedPoint(1, "c", 300, 50);
    ASSERT_EQ(CRestorePoint::setCurrentSize(150), S_OK);

    // Whole points are removed, so asking for 10 frees 50 and stops there.
    ASSERT_EQ(CRestorePoint::releaseSpace(10), S_OK);
    EXPECT_FALSE(testenv::exists(oldest + ".REP"));
    EXPECT_TRUE(testenv::exists(middle + ".REP"));
    EXPECT_EQ(currentSize(), 100u);

    // The middle point frees 50, one byte short of 51, so the newest has to go as well.
    ASSERT_EQ(CRestorePoint::releaseSpace(51), S_OK);
    EXPECT_FALSE(testenv::exists(middle + ".REP"));
    EXPECT_FALSE(testenv::exists(newest + ".REP"));
    EXPECT_EQ(currentSize(), 0u);
    EXPECT_EQ(CRestorePoint::releaseSpace(1), S_OK) << "nothing left is no failure";
}

TEST(RestorePointRemote, CreateRemotePointNamesTheServerFolder) {
    testenv::ScopedHome home;
    CRestorePoint point(taskNumbered(12));
    // A missing server is reported as an error and not passed over, and the point can still be
    // used below.
    EXPECT_EQ(point.createRemotePoint(u"\\\\pc2", nullptr), E_POINTER);

    FakeServer refusing;
    refusing.createResult = E_NET_REFUSED;
    EXPECT_EQ(point.createRemotePoint(u"\\\\pc2", &refusing), E_NET_REFUSED);

    FakeServer server;
    ASSERT_EQ(point.createRemotePoint(u"\\\\pc2", &server), S_OK);
    // The server's own root for this PC and user comes first, then the task number and stamp as
    // used here. The same relative name on both sides is what later lets a server folder be
    // matched with its description.
    const std::u16string onServer = u"/srv/RestorePoint/PC1/ann/" + point.relativeName();
    EXPECT_EQ(server.created, std::vector<std::u16string>{onServer});
    EXPECT_EQ(point.remotePath(), u"\\\\pc2\\" + onServer);
    std::u16string path;
    // Takes the server's name off again and gives back just what createRemotePoint had sent.
    ASSERT_EQ(point.serverPath(path), S_OK);
    EXPECT_EQ(path, onServer);
}

TEST(RestorePointRemote, CleanInvalidDropsPointsWithoutServerPartAndCountsKeptOnce) {
    testenv::ScopedHome home;
    // pc2 has point a (server part present) and b (gone); pc22 has c (never asked about).
    const std::string a = storedPoint(1, "a", 100, 10, 1, u"\\\\pc2\\/srv/x/0001/a");
    const std::string b = storedPoint(1, "b", 200, 20, 2, u"\\\\pc2\\/srv/x/0001/b");
    const std::string c = storedPoint(1, "c", 300, 40, 4, u"\\\\pc22\\/srv/x/0001/c");
    // A point of pc2 removed earlier without its server: its description is kept and its
    // local bytes (8) already left the size.
    const std::string k = storedPoint(2, "k", 50, 8, 16, u"\\\\pc2\\/srv/x/0002/k");
    // 10 + 20 + 40 + 8, the local bytes of the four points.
    ASSERT_EQ(CRestorePoint::setCurrentSize(78), S_OK);
    ASSERT_EQ(CRestorePoint(u16(k + ".REP")).remove(false, nullptr, false), S_OK);
    ASSERT_EQ(currentSize(), 70u);
    ASSERT_EQ(names(remainFolder()), std::vector<std::string>{"k.REP"});

    FakeServer server;
    // Only a is present on the server, so asking about b gets the answer that it is gone.
    server.existing = {u"/srv/x/0001/a"};
    std::uint64_t localFreed = 0, remoteFreed = 0;
    ASSERT_EQ(CRestorePoint::cleanInvalidRestorePoint(u"\\\\pc2", &server, localFreed, remoteFreed), S_OK);

    // c is not asked about although pc22 begins with pc2: the server's name has to match as a
    // whole. k is not asked about either, since its description is a kept one and its server part
    // is simply deleted.
    EXPECT_EQ(server.checked, (std::vector<std::u16string>{u"/srv/x/0001/a", u"/srv/x/0001/b"}));
    EXPECT_TRUE(testenv::exists(a + ".REP"));
    EXPECT_FALSE(testenv::exists(b + ".REP"));
    EXPECT_FALSE(testenv::exists(b));
    EXPECT_TRUE(testenv::exists(c + ".REP"));
    EXPECT_EQ(localFreed, 20u);
    // Just the 16 bytes of k, which were really deleted there. The 2 bytes of b were already gone
    // from the server and free nothing.
    EXPECT_EQ(remoteFreed, 16u);
    EXPECT_EQ(server.deleted, std::vector<std::u16string>{u"/srv/x/0002/k"});
    EXPECT_EQ(server.sizeReports, (std::vector<std::pair<std::uint64_t, std::int32_t>>{{16, 1}}));
    EXPECT_TRUE(names(remainFolder()).empty());
    EXPECT_EQ(currentSize(), 50u) << "b's 20 bytes once; the kept description's 8 not again";

    FakeServer failing;
    failing.checkResult = E_NET_CLOSED;
    // A failed question is no proof that the server part is gone, so the call ends with the error
    // and a stays.
    EXPECT_EQ(CRestorePoint::cleanInvalidRestorePoint(u"\\\\pc2", &failing, localFreed, remoteFreed), E_NET_CLOSED);
    EXPECT_TRUE(testenv::exists(a + ".REP"));
    EXPECT_EQ(CRestorePoint::cleanInvalidRestorePoint(u"\\\\pc2", nullptr, localFreed, remoteFreed), E_POINTER);
}

TEST(RestorePointRemote, ReleaseServerSpaceRemovesOldestOfThatServer) {
    testenv::ScopedHome home;
    // The oldest point of the three lies on another server. Removing it would free nothing on pc2,
    // so it has to be passed over.
    const std::string a = storedPoint(1, "a", 100, 0, 30, u"\\\\pc3\\/srv/x/0001/a");
    const std::string b = storedPoint(1, "b", 200, 0, 30, u"\\\\pc2\\/srv/x/0001/b");
    const std::string c = storedPoint(1, "c", 300, 0, 30, u"\\\\pc2\\/srv/x/0001/c");
    FakeServer server;
    EXPECT_EQ(CRestorePoint::releaseServerSpace(u"\\\\pc2", 10, nullptr), E_POINTER);
    // b frees 30 of the 10 asked for, so c is left alone.
    ASSERT_EQ(CRestorePoint::releaseServerSpace(u"\\\\pc2", 10, &server), S_OK);
    EXPECT_EQ(server.deleted, std::vector<std::u16string>{u"/srv/x/0001/b"});
    EXPECT_TRUE(testenv::exists(a + ".REP"));
    EXPECT_FALSE(testenv::exists(b + ".REP"));
    EXPECT_TRUE(testenv::exists(c + ".REP"));
}

// A run that died while it saved copies on the server left its point folder there, named by no
// description. Loading the task's points with the server at hand removes it, as its folder here
// goes. What stays: the server folders of points described here (a damaged description too),
// of a point a kept description still names (it goes with its size), of the point a run still
// fills, of other tasks, and what is no point folder. A listing the server refuses removes
// nothing; so does a load without the server.
TEST(RestorePointRemote, LoadingWithTheServerRemovesThePointFoldersThereNoDescriptionNames) {
    testenv::ScopedHome home;
    const std::u16string task = u"/srv/RestorePoint/PC1/ann/0007", other = u"/srv/RestorePoint/PC1/ann/0008";
    const std::string good = storedPoint(7, "20240101000000000001", 100, 0, 5, u"\\\\pc2\\" + task + u"/20240101000000000001");
    testenv::makeDirs(taskFolder(7) + "/20240101000000000002");
    // The content can't be read, but the file's name alone must be enough to keep the server
    // folder of the same stamp.
    testenv::writeText(taskFolder(7) + "/20240101000000000002.REP", "damaged");
    const std::string kept = storedPoint(7, "20240101000000000003", 50, 0, 9, u"\\\\pc2\\" + task + u"/20240101000000000003");
    // Removed without its server: the local folder and description go, and the copy in the remain
    // folder becomes the one thing that still names the server folder.
    ASSERT_EQ(CRestorePoint(u16(kept + ".REP")).remove(false, nullptr, false), S_OK);
    // Must stay alive through both loads below, as it stands for a run that is still filling its
    // folder.
    CRestorePoint running(taskNumbered(7));
    const std::u16string runningStamp = platform::path::name(running.folderPath());
    // Two killed runs: one left its folder here too, the other nothing.
    testenv::makeDirs(taskFolder(7) + "/20240101000000000004");
    // Of these eight folders just the ones ending in 4 and 5 may go. The latter has no counterpart
    // here, so the search has to start from the server's listing and not from folders left on this
    // PC.
    const std::vector<std::u16string> onServer = {
        task + u"/20240101000000000001", task + u"/20240101000000000002", task + u"/20240101000000000003",
        task + u"/" + runningStamp,      task + u"/20240101000000000004", task + u"/20240101000000000005",
        task + u"/notes",                other + u"/20240101000000000006"};

    RestorePointList points;
    FakeServer refusing;
    refusing.existing = onServer;
    refusing.listResult = E_NET_CLOSED;
    // The points here can be loaded without the server's answer, so its refusal isn't passed on to
    // the caller. Without a listing nothing can be judged left over, and no deletion is sent.
    EXPECT_EQ(CRestorePoint::loadRestorePoint(points, 7, &refusing), S_OK);
    EXPECT_TRUE(refusing.deleted.empty());

    FakeServer server;
    server.existing = onServer;
    ASSERT_EQ(CRestorePoint::loadRestorePoint(points, 7, &server), S_OK);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points.front().descriptionPath(), u16(good + ".REP"));
    // Only this task's folder is listed, which is what keeps the folder of task 8 out of reach.
    EXPECT_EQ(server.listed, std::vector<std::u16string>{task});
    EXPECT_EQ(server.deleted, (std::vector<std::u16string>{task + u"/20240101000000000004", task + u"/20240101000000000005"}));
    EXPECT_TRUE(server.sizeReports.empty()) << "a killed run's copies were never counted there";
    EXPECT_FALSE(testenv::exists(taskFolder(7) + "/20240101000000000004"));
    EXPECT_TRUE(testenv::exists(u8(running.folderPath())));
    // The kept description stays as well. If it went now, nothing would name its 9 bytes on the
    // server any more, and they could no longer be subtracted there.
    EXPECT_EQ(names(remainFolder()), std::vector<std::string>{"20240101000000000003.REP"});
}
