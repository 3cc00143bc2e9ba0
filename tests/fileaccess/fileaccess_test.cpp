/*
 * Checks the file operations of CFileAccess on real files: copy, move, delete, create, open, and
 * the reading and setting of times, sizes and attributes. Each test prepares a temporary folder,
 * makes its calls and compares the result code, and mostly also what is left on disk, since a
 * refused or cancelled call must leave the target as it was. Several rules differ from the plain
 * system calls: a read-only target is refused even for root, and folders are refused where a file
 * is expected. A hook between copy chunks makes a cancel fall in mid-copy.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "common/ResultCodes.h"
#include "common/records/SyncItem.h"
#include "fileaccess/FileAccess.h"
#include "platform/fs/LibcHooks.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using platform::fromUtf8;

namespace {

std::u16string u(const std::string& s) { return fromUtf8(s); }

// lstat looks at the entry itself and does not follow a link. If it fails, the zeroed struct gives
// 0.
ino_t inodeOf(const std::string& p) {
    struct stat st{};
    ::lstat(p.c_str(), &st);
    return st.st_ino;
}

} // namespace

TEST(FileAccessCopy, KeepBothNamesFollowTheDotRule) {
    // The number goes before the last four characters only if they begin with a dot: ".txt" fits,
    // so "report.txt" becomes "report (2).txt", but ".html" has five, so it goes at the end.
    // Counting starts at 2 and runs to the first free name: with "report (2).txt" taken, the copy
    // becomes "report (3).txt".
    struct Case {
        std::string target;
        std::vector<std::string> present;   // besides the target itself
        std::string written;
    } cases[] = {
        {"report.txt", {}, "report (2).txt"},
        {"report.txt", {"report (2).txt"}, "report (3).txt"},
        {"page.html", {}, "page.html (2)"},
        {"notes", {}, "notes (2)"},
        {"a.b", {}, "a.b (2)"},          // under four characters: at the end
        {"ab", {"ab (2)"}, "ab (3)"},
        {".rc", {}, ".rc (2)"},
        {"x.tar.gz", {}, "x.tar.gz (2)"},   // ".gz" is no four-character ending
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // A new folder for each case, since a file left by an earlier one would count as taken and
        // shift the number.
        testenv::TempDir dir;
        testenv::writeText(dir / "src", "new");
        testenv::writeText(dir / c.target, "old");
        for (const auto& p : c.present) testenv::writeText(dir / p, "taken");
        CFileAccess fa;
        // 1 as the last argument keeps both files when the target exists; the tests that pass 0
        // replace it.
        ASSERT_EQ(fa.copy(u(dir / "src"), u(dir / c.target), 1), S_OK);
        EXPECT_EQ(testenv::readText(dir / c.written), "new");
        EXPECT_EQ(testenv::readText(dir / c.target), "old");
        for (const auto& p : c.present) EXPECT_EQ(testenv::readText(dir / p), "taken");
    }
    // A free target is simply written.
    testenv::TempDir dir;
    testenv::writeText(dir / "src", "new");
    CFileAccess fa;
    ASSERT_EQ(fa.copy(u(dir / "src"), u(dir / "free.txt"), 1), S_OK);
    EXPECT_EQ(testenv::readText(dir / "free.txt"), "new");
}

TEST(FileAccessCopy, KeepsTheWriteTimeTo100NsAndTheAttributes) {
    testenv::TempDir dir;
    testenv::writeText(dir / "src", "payload");
    CFileAccess fa;
    // One tick is 100 ns. In decimal this count ends in 7, so it is no whole number of
    // microseconds, and a copy that kept only microseconds would be 7 ticks off.
    KVFILETIME t = KVFILETIME::fromTicks(0x01D9F00DDEADBEE7ull);
    ASSERT_EQ(fa.setLastWriteTime(u(dir / "src"), t), S_OK);
    ASSERT_EQ(fa.setAttributes(u(dir / "src"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM), S_OK);
    // The target exists already, so the time and attributes checked below must replace those of
    // the old file.
    testenv::writeText(dir / "dst", "old");
    ASSERT_EQ(fa.copy(u(dir / "src"), u(dir / "dst"), 0), S_OK);
    KVFILETIME got;
    ASSERT_EQ(fa.getLastWriteTime(u(dir / "dst"), got), S_OK);
    EXPECT_EQ(got, t);
    std::uint32_t a = 0;
    ASSERT_EQ(fa.getAttributes(u(dir / "dst"), a), S_OK);
    EXPECT_EQ(a, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM);
    std::uint64_t size = 0;
    ASSERT_EQ(fa.getSize(u(dir / "dst"), size), S_OK);
    EXPECT_EQ(size, 7u);
}

// As root the permission bits would let the copy through: the refusal is the library's own.
TEST(FileAccessCopy, AReadOnlyTargetIsRefusedEvenForRoot) {
    testenv::TempDir dir;
    testenv::writeText(dir / "src", "new");
    testenv::writeText(dir / "ro", "old");
    CFileAccess fa;
    ASSERT_EQ(fa.setAttributes(u(dir / "ro"), FILE_ATTRIBUTE_READONLY), S_OK);
    EXPECT_EQ(fa.copy(u(dir / "src"), u(dir / "ro"), 0), E_ACCESSDENIED);
    EXPECT_EQ(testenv::readText(dir / "ro"), "old");
    std::uint32_t a = 0;
    ASSERT_EQ(fa.getAttributes(u(dir / "ro"), a), S_OK);
    EXPECT_EQ(a, FILE_ATTRIBUTE_READONLY);   // not made writable on the way
    int fd = -1;
    EXPECT_EQ(fa.open(u(dir / "ro"), CFileAccess::kGenericWrite, 0, fd), E_ACCESSDENIED);
    // A failed open leaves the caller's descriptor as it was.
    EXPECT_EQ(fd, -1);
    // A plain rename would need rights on the folder only and would replace the file, so the
    // target's attribute has to be checked beforehand.
    EXPECT_EQ(fa.move(u(dir / "src"), u(dir / "ro")), E_ACCESSDENIED);
    EXPECT_EQ(fa.setLastWriteTime(u(dir / "ro"), defaultFileTime()), E_ACCESSDENIED);
}

TEST(FileAccessCopy, CancelMidCopyLeavesTheOldTargetIntact) {
    testenv::TempDir dir;
    // 3 MiB, more than one chunk, so a cancel after the first chunk falls in the middle of the
    // copy.
    testenv::writeText(dir / "src", std::string(3u << 20, 'z'));
    testenv::writeText(dir / "dst", "old target");
    CFileAccess fa;
    fa.cancelCopy();   // a cancel before the copy starts does not count
    libchooks::Scope hooks;
    libchooks::afterCopyChunk = [&] { fa.cancelCopy(); };
    EXPECT_EQ(fa.copy(u(dir / "src"), u(dir / "dst"), 0), CFileAccess::kCopyCancelled);
    EXPECT_EQ(CFileAccess::kCopyCancelled, makeHResult(0x800704D3u));
    // The flag is looked at before the next chunk, so exactly one was copied.
    EXPECT_EQ(libchooks::copyChunks.load(), 1);
    // The old content can survive only if the new data goes somewhere else until the copy is
    // complete.
    EXPECT_EQ(testenv::readText(dir / "dst"), "old target");
    // Nothing but the two files is left in the folder.
    int entries = 0;
    for (const char* n : {"src", "dst"}) entries += testenv::exists(dir / n);
    EXPECT_EQ(entries, 2);
    std::string listing;
    // -A also lists names that begin with a dot, so a temporary file left behind would show up
    // here. Checking known names cannot find it.
    testenv::runProcess("/bin/ls", {"-A", dir.path()}, {}, &listing);
    EXPECT_EQ(listing, "dst\nsrc\n");
}

TEST(FileAccessCopy, RefusedCopies) {
    testenv::TempDir dir;
    testenv::writeText(dir / "a.txt", "a");
    testenv::makeDirs(dir / "folder");
    ::link((dir / "a.txt").c_str(), (dir / "hard").c_str());
    CFileAccess fa;
    // A file missing from an existing folder gives E_FILE_NOT_FOUND, a missing folder
    // E_PATH_NOT_FOUND, for source and target alike. A folder on either side gives E_FAIL. The
    // cases share one folder and run in order.
    struct Case {
        std::string source, target;
        HRESULT expected;
    } cases[] = {
        {"missing", "x", E_FILE_NOT_FOUND},
        {"nodir/missing", "x", E_PATH_NOT_FOUND},
        {"folder", "x", E_FAIL},
        {"a.txt", "folder", E_FAIL},
        {"a.txt", "a.txt", E_FAIL},
        {"a.txt", "hard", E_FAIL},            // the same file under another name
        {"a.txt", "A.TXT", S_OK},             // another name on Linux: a copy
        {"a.txt", "nodir/b.txt", E_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.target);
        EXPECT_EQ(fa.copy(u(dir / c.source), u(dir / c.target), 0), c.expected);
    }
    // Opening the target for writing would have emptied a.txt when it is copied onto itself or
    // onto its hard link, so both must be noticed before that.
    EXPECT_EQ(testenv::readText(dir / "a.txt"), "a");
}

TEST(FileAccessDelete, ForGoodOrToTheTrash) {
    // Set up before anything is deleted, so that the trash used is the one under this test's home
    // folder.
    testenv::ScopedHome home;
    testenv::TempDir dir;
    testenv::writeText(dir / "ro", "r");
    ::chmod((dir / "ro").c_str(), 0444);
    testenv::writeText(dir / "binned", "b");
    testenv::makeDirs(dir / "folder");
    CFileAccess fa;
    // 1 deletes for good. The file's mode 0444 does not matter, as removing a name needs rights on
    // the folder, not on the file.
    EXPECT_EQ(fa.deleteFile(u(dir / "ro"), 1), S_OK);
    EXPECT_FALSE(testenv::exists(dir / "ro"));
    // 0 moves the file to the trash: its content goes to Trash/files, and a .trashinfo file
    // records where it came from.
    EXPECT_EQ(fa.deleteFile(u(dir / "binned"), 0), S_OK);
    EXPECT_FALSE(testenv::exists(dir / "binned"));
    EXPECT_EQ(testenv::readText(home.dataHome() + "/Trash/files/binned"), "b");
    // Compared as plain text, which works as long as the temporary path holds no character that
    // the trash format percent-encodes.
    EXPECT_NE(testenv::readText(home.dataHome() + "/Trash/info/binned.trashinfo").find("Path=" + dir.path() + "/binned\n"),
              std::string::npos);
    EXPECT_EQ(fa.deleteFile(u(dir / "missing"), 1), E_FILE_NOT_FOUND);
    EXPECT_EQ(fa.deleteFile(u(dir / "folder"), 1), E_FAIL);
    // A link goes, its target stays, read-only or not.
    testenv::writeText(dir / "target", "t");
    ::chmod((dir / "target").c_str(), 0444);
    ::symlink("target", (dir / "link").c_str());
    EXPECT_EQ(fa.deleteFile(u(dir / "link"), 1), S_OK);
    struct stat st{};
    ASSERT_EQ(::stat((dir / "target").c_str(), &st), 0);
    // The mode is unchanged, so deleting the link did not make its target writable on the way.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST(FileAccessCreate, CreateReplacesOpenFindsAndIsExistRefusesFolders) {
    testenv::TempDir dir;
    testenv::writeText(dir / "f", "old content");
    testenv::makeDirs(dir / "folder");
    CFileAccess fa;
    int fd = -1;
    ASSERT_EQ(fa.create(u(dir / "f"), CFileAccess::kGenericWrite, CFileAccess::kShareRead, fd), S_OK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    // Just "x" is left: create emptied the existing file before the write.
    EXPECT_EQ(testenv::readText(dir / "f"), "x");
    EXPECT_EQ(fa.create(u(dir / "folder"), CFileAccess::kGenericWrite, 0, fd), E_FAIL);
    testenv::writeText(dir / "ro", "keep");
    ::chmod((dir / "ro").c_str(), 0444);
    // An existing read-only file gives its own code here, not the E_ACCESSDENIED that open and
    // copy return for a read-only target, and its content is kept.
    EXPECT_EQ(fa.create(u(dir / "ro"), CFileAccess::kGenericWrite, 0, fd), makeHResult(0x80070050u));
    EXPECT_EQ(testenv::readText(dir / "ro"), "keep");

    ASSERT_EQ(fa.open(u(dir / "f"), CFileAccess::kGenericRead, 0, fd), S_OK);
    char c = 0;
    EXPECT_EQ(::read(fd, &c, 1), 1);
    EXPECT_EQ(c, 'x');
    ::close(fd);
    // open answers E_FAIL for a missing file, where copy and deleteFile say E_FILE_NOT_FOUND.
    EXPECT_EQ(fa.open(u(dir / "missing"), CFileAccess::kGenericRead, 0, fd), E_FAIL);
    EXPECT_EQ(fa.open(u(dir / "folder"), CFileAccess::kGenericRead, 0, fd), E_FAIL);

    // -1 is neither answer, so it shows whether the call wrote anything. A folder is an error and
    // leaves it alone, a missing file gives 0 and a file 1.
    int exists = -1;
    EXPECT_EQ(fa.isExist(u(dir / "folder"), exists), E_FAIL);
    EXPECT_EQ(exists, -1);
    EXPECT_EQ(fa.isExist(u(dir / "missing"), exists), S_OK);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(fa.isExist(u(dir / "f"), exists), S_OK);
    EXPECT_EQ(exists, 1);
}

TEST(FileAccessMove, ReplacesTheTargetInOneStep) {
    testenv::TempDir dir;
    testenv::writeText(dir / "src", "new");
    testenv::writeText(dir / "dst", "old");
    // Taken before the move. The same number at the target afterwards means the file was renamed,
    // not copied, so there was no moment with a half-written target.
    ino_t inode = inodeOf(dir / "src");
    CFileAccess fa;
    ASSERT_EQ(fa.move(u(dir / "src"), u(dir / "dst")), S_OK);
    EXPECT_EQ(inodeOf(dir / "dst"), inode);
    EXPECT_EQ(testenv::readText(dir / "dst"), "new");
    EXPECT_EQ(fa.move(u(dir / "src"), u(dir / "x")), E_FAIL);   // source gone
    // Refused by the library: a plain rename of a file onto itself would succeed and do nothing.
    EXPECT_EQ(fa.move(u(dir / "dst"), u(dir / "dst")), E_FAIL);
}

TEST(FileAccessTimes, FoldersAndMissingFilesAreRefused) {
    testenv::TempDir dir;
    testenv::makeDirs(dir / "folder");
    testenv::writeText(dir / "f", "x");
    CFileAccess fa;
    KVFILETIME t;
    std::uint64_t size = 0;
    std::uint32_t a = 0;
    // The getters answer E_FAIL for folders and missing files alike, while the setter at the end
    // names the missing file with E_FILE_NOT_FOUND.
    EXPECT_EQ(fa.getLastWriteTime(u(dir / "folder"), t), E_FAIL);
    EXPECT_EQ(fa.getCreateTime(u(dir / "missing"), t), E_FAIL);
    EXPECT_EQ(fa.getSize(u(dir / "folder"), size), E_FAIL);
    EXPECT_EQ(fa.getAttributes(u(dir / "missing"), a), E_FAIL);
    EXPECT_EQ(fa.getCreateTime(u(dir / "f"), t), S_OK);
    // Above the default value, so a real time was read from the file.
    EXPECT_GT(t.ticks(), kFileTimeDefaultTicks);
    EXPECT_EQ(fa.getLastAccessTime(u(dir / "f"), t), S_OK);
    EXPECT_EQ(fa.setLastWriteTime(u(dir / "missing"), t), E_FILE_NOT_FOUND);
}
