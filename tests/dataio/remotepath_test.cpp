/*
 * Checks the path rules that CDataIO gives to every implementation, through a subclass that adds
 * nothing. A remote path is two backslashes, a host, a backslash and the path on that PC. Tables
 * of paths go through the recognising and splitting calls, and a small item tree through the one
 * that adds the prefix, whose result must split back into its parts. The last test fixes what the
 * remaining default bodies return and leave untouched.
 */
#include <gtest/gtest.h>

#include "dataio/DataIO.h"
#include "platform/text/Utf.h"

using platform::toUtf8;

namespace {

// The interface's own bodies, as every implementation inherits them.
class PlainDataIO : public CDataIO {};

} // namespace

TEST(RemotePath, IsRemotePath) {
    PlainDataIO io;
    struct Case {
        std::u16string path;
        std::int32_t remote;
    } cases[] = {
        {u"\\\\pc\\x", 1}, {u"\\\\pc2\\/srv/share", 1}, {u"\\\\", 1},   {u"\\x", 0},
        {u"", 0},          {u"/srv/share", 0},          {u"C:\\x", 0}, {u"x\\\\pc", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(io.isRemotePath(c.path), c.remote) << toUtf8(c.path);
}

// The host runs from the first character after the leading backslashes to the next backslash, and
// the rest is what follows. In \\\a all three backslashes are skipped, which leaves "a" with no
// separator after it, so the split fails.
TEST(RemotePath, SplitRemotePath) {
    PlainDataIO io;
    struct Case {
        std::u16string path;
        HRESULT result;
        std::u16string host, rest;
    } cases[] = {
        {u"\\\\pc2\\/srv/share", S_OK, u"pc2", u"/srv/share"},
        {u"\\\\pc2\\Personal Folders\\Inbox", S_OK, u"pc2", u"Personal Folders\\Inbox"},
        {u"\\\\pc1\\Data\\Sub", S_OK, u"pc1", u"Data\\Sub"},
        {u"\\\\192.168.1.20\\/home/ann", S_OK, u"192.168.1.20", u"/home/ann"},
        {u"\\\\\\\\pc\\a", S_OK, u"pc", u"a"},          // every leading backslash is skipped
        {u"\\\\pc2\\/", S_OK, u"pc2", u"/"},
        // Malformed: no path after the host, no host at all.
        {u"\\\\pc", E_FAIL, u"old", u"old"},
        {u"\\\\pc\\", E_FAIL, u"old", u"old"},
        {u"\\\\", E_FAIL, u"old", u"old"},
        {u"\\\\\\a", E_FAIL, u"old", u"old"},
        {u"", E_FAIL, u"old", u"old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.path));
        // Preset so that a failing call can be seen to leave both outputs as they were.
        std::u16string host = u"old", rest = u"old";
        EXPECT_EQ(io.splitRemotePath(c.path, host, rest), c.result);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(rest, c.rest);
    }
}

// Unlike splitRemotePath, this does not skip extra backslashes: for \\\\pc\a the third character
// already ends the host, so the call succeeds with an empty one where the split gives pc.
TEST(RemotePath, FilterIP) {
    PlainDataIO io;
    struct Case {
        std::u16string path;
        HRESULT result;
        std::u16string host;
    } cases[] = {
        {u"\\\\pc2\\/srv/share", S_OK, u"pc2"},
        {u"\\\\10.0.0.5\\/x", S_OK, u"10.0.0.5"},
        {u"\\\\\\\\pc\\a", S_OK, u""},    // exactly two characters of prefix: the host is empty
        {u"\\\\pc", E_FAIL, u"old"},
        {u"/srv/share", E_FAIL, u"old"},
        {u"C:\\x", E_FAIL, u"old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.path));
        std::u16string host = u"old";
        EXPECT_EQ(io.filterIP(c.path, host), c.result);
        EXPECT_EQ(host, c.host);
    }
}

// The tree is filled from the inside out, a file two folders down, so a prefix put on the top
// level or on direct children alone would be noticed.
TEST(RemotePath, AddRemotePrefixReachesEveryDepth) {
    PlainDataIO io;
    _DUVA_SYNC_ITEM file;
    file.fullPath = u"/srv/share/a.txt";
    _DUVA_SYNC_ITEM deep;
    deep.fullPath = u"/srv/share/d/e/f.txt";
    _DUVA_SYNC_ITEM inner;
    inner.kind = 1;
    inner.fullPath = u"/srv/share/d/e";
    inner.children.push_back(deep);
    _DUVA_SYNC_ITEM folder;
    folder.kind = 1;
    folder.fullPath = u"/srv/share/d";
    folder.children.push_back(inner);
    SyncItemList items{file, folder};
    ASSERT_EQ(io.addRemotePrefix(u"pc2", items), S_OK);
    // The path keeps its own leading slash behind the prefix, hence the \/ in the middle.
    EXPECT_EQ(items.front().fullPath, u"\\\\pc2\\/srv/share/a.txt");
    EXPECT_EQ(items.back().fullPath, u"\\\\pc2\\/srv/share/d");
    EXPECT_EQ(items.back().children.front().fullPath, u"\\\\pc2\\/srv/share/d/e");
    EXPECT_EQ(items.back().children.front().children.front().fullPath, u"\\\\pc2\\/srv/share/d/e/f.txt");
    // The prefixed form splits back into the host and the path on that PC.
    std::u16string host, rest;
    ASSERT_EQ(io.splitRemotePath(items.front().fullPath, host, rest), S_OK);
    EXPECT_EQ(host, u"pc2");
    EXPECT_EQ(rest, u"/srv/share/a.txt");
}

TEST(DataIODefaults, DoNothingAndSucceed) {
    PlainDataIO io;
    SyncItemList items;
    FolderItemList folders;
    _DUVA_SYNC_ITEM item;
    _DUVA_BACKUP_INFO info;
    // The value 7 shows that the default check reports success without writing its output, so a
    // caller cannot take S_OK alone as an answer about the folder.
    std::int32_t exists = 7;
    EXPECT_EQ(io.getItemList(u"/x", items), S_OK);
    EXPECT_EQ(io.getSubFolders(u"/x", folders), S_OK);
    EXPECT_EQ(io.copyItem(item, item, 1), E_NOTIMPL);  // a copy not done is not reported as done
    EXPECT_EQ(io.backupItem(item, u"p", info, 0), S_OK);
    EXPECT_EQ(io.checkFolderExist(u"/x", exists), S_OK);
    EXPECT_EQ(exists, 7);
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(folders.empty());
    EXPECT_EQ(info.savedPath, u"");
    EXPECT_EQ(io.pathSeparator(), u'/');
}
