/*
 * Feeds a fixed mountinfo text to MountTable::parse and checks the entries, the lookup of the
 * mount that holds a path, and the sorting of file systems into network, optical and removable.
 * Both of the first two tests parse the same text, so a changed line there can shift the indexes
 * and counts they use. The last test reads the running system's own table instead.
 */
#include <gtest/gtest.h>

#include "platform/fs/MountTable.h"
#include "platform/text/Utf.h"

using namespace platform;
using namespace platform::fs;

namespace {

// Mountinfo writes a space in a path as octal \040. The two /srv lines come after /srv/share, so a
// lookup that simply took the last matching line would answer wrongly for /srv/share/x/.
const char* kMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "23 22 0:5 / /proc rw - proc proc rw\n"
    "30 22 8:17 / /media/ann/USB\\040STICK rw,nosuid shared:9 - vfat /dev/sdb1 rw\n"
    "31 22 11:0 / /mnt/cd ro - iso9660 /dev/sr0 ro\n"
    "32 22 0:40 / /srv/share rw - nfs4 server:/export rw\n"
    "33 22 0:41 / /home/ann/remote rw - fuse.sshfs ann@pc2:/ rw\n"
    "34 22 8:2 / /srv rw - ext4 /dev/sda2 rw\n"
    "35 34 8:3 / /srv rw - xfs /dev/sda3 rw\n"
    "garbage line without the separator\n";

} // namespace

TEST(MountTable, ParsesMountInfoAndFindsTheMountOfAPath) {
    MountTable t = MountTable::parse(kMountInfo);
    // Nine lines go in and eight entries come out: the line without " - " is dropped and does not
    // fail the parse.
    ASSERT_EQ(t.entries().size(), 8u);
    EXPECT_EQ(t.entries()[2].mountPoint, u"/media/ann/USB STICK");
    EXPECT_EQ(t.entries()[2].fsType, "vfat");
    EXPECT_EQ(t.entries()[4].source, "server:/export");

    struct Case {
        std::u16string path;
        const char* mountPoint;   // null: none
    } cases[] = {
        {u"/home/ann/docs", "/"},
        {u"/media/ann/USB STICK/photos", "/media/ann/USB STICK"},
        {u"/media/ann/USB STICKER", "/"},      // whole components only
        {u"/srv/share/x/", "/srv/share"},
        {u"/srv/other", "/srv"},
        {u"/srv", "/srv"},
        {u"relative/path", nullptr},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.path));
        const MountEntry* e = t.find(c.path);
        if (!c.mountPoint) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->mountPoint, fromUtf8(c.mountPoint));
    }
    EXPECT_EQ(t.find(u"/srv/x")->fsType, "xfs");   // the later of two mounts on one point
    // A trailing slash is ignored, but the path must be a mount point itself: /mnt gives null
    // although /mnt/cd lies below it.
    EXPECT_EQ(t.atMountPoint(u"/mnt/cd/")->fsType, "iso9660");
    EXPECT_EQ(t.atMountPoint(u"/mnt"), nullptr);
}

TEST(MountTable, KindsOfFileSystems) {
    MountTable t = MountTable::parse(kMountInfo);
    EXPECT_TRUE(isNetworkFileSystem("nfs4"));
    EXPECT_TRUE(isNetworkFileSystem("cifs"));
    EXPECT_TRUE(isNetworkFileSystem("fuse.sshfs"));
    EXPECT_FALSE(isNetworkFileSystem("ext4"));
    // Plain "fuse" says nothing of a network; the subtype in "fuse.sshfs" decides.
    EXPECT_FALSE(isNetworkFileSystem("fuse"));
    EXPECT_TRUE(isOpticalMount(*t.atMountPoint(u"/mnt/cd")));
    EXPECT_FALSE(isOpticalMount(*t.atMountPoint(u"/")));
    EXPECT_TRUE(isRemovableMount(*t.atMountPoint(u"/media/ann/USB STICK")));
    EXPECT_FALSE(isRemovableMount(MountEntry{u"/media", "tmpfs", "tmpfs"}));
    EXPECT_FALSE(isRemovableMount(*t.atMountPoint(u"/srv/share")));
}

TEST(MountTable, TheRunningSystemHasARoot) {
    MountTable t = MountTable::load();
    const MountEntry* e = t.find(u"/");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->mountPoint, u"/");
}
