/*
 * Checks the codes and effects of making, opening, moving, reading and resolving files and
 * folders. The calls answer with Windows-style HRESULTs, so most tests pair a situation on disk
 * with the exact code expected for it, then look at the disk to see that a refusal changed nothing
 * or a success did what it should. Moves are tried within one file system, where the inode must
 * survive, and across two, where the entry has to be rebuilt on the other side; that second test
 * is skipped where /dev/shm is no separate file system.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/FileTime.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using namespace platform;
using namespace platform::fs;

namespace {

std::u16string u(const std::string& s) { return fromUtf8(s); }

// lstat gives the inode of the entry itself, even for a link. A missing entry gives 0, as st
// starts zeroed.
ino_t inodeOf(const std::string& p) {
    struct stat st{};
    ::lstat(p.c_str(), &st);
    return st.st_ino;
}

// Empty when both places share a device or either cannot be read, which the caller takes as the
// sign to skip.
std::string otherFileSystem() {
    struct stat a{}, b{};
    if (::stat("/dev/shm", &a) != 0 || ::stat(testenv::TempDir().path().c_str(), &b) != 0) return {};
    return a.st_dev != b.st_dev ? "/dev/shm" : "";
}

} // namespace

TEST(FileOps, FolderCreationAndRemovalCodes) {
    testenv::TempDir dir;
    testenv::writeText(dir / "file", "x");
    struct Case {
        const char* what;
        HRESULT got;
        HRESULT expected;
    };
    testenv::makeDirs(dir / "full/inner");
    ::symlink("full", (dir / "link").c_str());
    // The rows are steps, not independent cases: a braced list is evaluated in order, so "create
    // over folder" needs the "new" made one row earlier, and "remove empty" takes it away again.
    // Moving a row changes what the others meet.
    Case cases[] = {
        {"create new", createFolder(u(dir / "new")), S_OK},
        {"create over folder", createFolder(u(dir / "new")), makeHResult(0x800700B7u)},
        {"create over file", createFolder(u(dir / "file")), makeHResult(0x800700B7u)},
        {"create under missing", createFolder(u(dir / "a/b")), makeHResult(0x80070003u)},
        {"remove non-empty", removeFolder(u(dir / "full")), makeHResult(0x80070091u)},
        {"remove a file", removeFolder(u(dir / "file")), makeHResult(0x8007010Bu)},
        {"remove missing", removeFolder(u(dir / "gone")), makeHResult(0x80070002u)},
        {"remove a link to a folder", removeFolder(u(dir / "link")), S_OK},
        {"remove empty", removeFolder(u(dir / "new")), S_OK},
        {"remove file as file", removeFile(u(dir / "file")), S_OK},
        {"remove folder as file", removeFile(u(dir / "full")), E_ACCESSDENIED},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_TRUE(testenv::exists(dir / "full/inner"));   // the link went, not its target
}

TEST(FileOps, CreateNewRefusesAnythingInTheWay) {
    testenv::TempDir dir;
    UniqueFd fd;
    ASSERT_EQ(openFile(u(dir / "f"), true, true, OpenDisposition::CreateNew, fd), S_OK);
    ASSERT_EQ(::write(fd.get(), "hi", 2), 2);
    fd.reset();
    EXPECT_EQ(openFile(u(dir / "f"), true, true, OpenDisposition::CreateNew, fd), makeHResult(0x80070050u));
    EXPECT_EQ(openFile(u(dir / "g"), true, false, OpenDisposition::OpenExisting, fd), makeHResult(0x80070002u));
    testenv::makeDirs(dir / "d");
    EXPECT_EQ(openFile(u(dir / "d"), true, false, OpenDisposition::OpenExisting, fd), E_ACCESSDENIED);
    // Neither reading nor writing is asked for, and the open must still succeed on an existing
    // file.
    EXPECT_EQ(openFile(u(dir / "f"), false, false, OpenDisposition::OpenExisting, fd), S_OK);   // query only
    EXPECT_EQ(testenv::readText(dir / "f"), "hi");
}

TEST(FileOps, MoveReplacesTheTargetInOneStep) {
    testenv::TempDir dir;
    testenv::writeText(dir / "src", "new");
    testenv::writeText(dir / "dst", "old");
    ino_t srcInode = inodeOf(dir / "src");
    // A taken name gives 0xB7 for a move, as for createFolder, but 0x50 for an open with
    // CreateNew. Callers may tell these apart, so the codes are not interchangeable.
    EXPECT_EQ(moveFile(u(dir / "src"), u(dir / "dst"), false), makeHResult(0x800700B7u));
    ASSERT_EQ(moveFile(u(dir / "src"), u(dir / "dst"), true), S_OK);
    EXPECT_EQ(inodeOf(dir / "dst"), srcInode);   // a rename, not a delete and a copy
    EXPECT_EQ(testenv::readText(dir / "dst"), "new");
    EXPECT_FALSE(testenv::exists(dir / "src"));
    testenv::makeDirs(dir / "folder");
    EXPECT_EQ(moveFile(u(dir / "dst"), u(dir / "folder"), true), E_ACCESSDENIED);
    EXPECT_EQ(moveFile(u(dir / "none"), u(dir / "x"), true), makeHResult(0x80070002u));
}

TEST(FileOps, MoveToAnotherFileSystemCopiesFilesAndLinks) {
    std::string other = otherFileSystem();
    if (other.empty()) GTEST_SKIP() << "no second file system at /dev/shm";
    testenv::TempDir dir;
    // Must stand between the two TempDirs: the first is made in the usual place, the second
    // wherever TMPDIR now points.
    testenv::ScopedEnv env({{"TMPDIR", other}});
    testenv::TempDir far;
    testenv::writeText(dir / "f", "data");
    const std::uint64_t t = 0x01D5000000000123ull;
    ASSERT_EQ(setLastWriteTime(u(dir / "f"), t), S_OK);
    // An old file waits at the target, so the move across file systems must also replace; the link
    // below goes to a free name without replacing.
    testenv::writeText(far / "f", "old");
    ::symlink("some/where", (dir / "l").c_str());
    ASSERT_EQ(moveFile(u(dir / "f"), u(far / "f"), true), S_OK);
    ASSERT_EQ(moveFile(u(dir / "l"), u(far / "l"), false), S_OK);
    EXPECT_EQ(testenv::readText(far / "f"), "data");
    FileInfo info;
    ASSERT_EQ(getInfo(u(far / "f"), info), S_OK);
    EXPECT_EQ(info.lastWriteTime, t);
    char buf[64] = {};
    // readlink writes no terminator. The zeroed buffer and the byte held back keep the text a
    // valid C string for the comparison.
    ASSERT_GT(::readlink((far / "l").c_str(), buf, sizeof buf - 1), 0);
    // The link's target does not exist, so only moving the link itself can work; following it
    // would fail.
    EXPECT_STREQ(buf, "some/where");
    EXPECT_FALSE(testenv::exists(dir / "f"));
    EXPECT_FALSE(testenv::exists(dir / "l"));
}

TEST(FileOps, ReadFileRefusesMoreThanAsked) {
    testenv::TempDir dir;
    testenv::writeText(dir / "f", "0123456789");
    std::string bytes;
    EXPECT_EQ(readFile(u(dir / "f"), bytes, 10), S_OK);
    EXPECT_EQ(bytes, "0123456789");
    // The limit is inclusive: ten bytes pass with a limit of 10, and with 9 the read fails instead
    // of returning a shortened text.
    EXPECT_EQ(readFile(u(dir / "f"), bytes, 9), hresultFromWin32(win32::ERROR_FILE_TOO_LARGE));
}

TEST(FileOps, ResolvedPathsFollowLinksAndDropDots) {
    testenv::TempDir dir;
    testenv::makeDirs(dir / "real/inner");
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    std::u16string viaLink, direct;
    ASSERT_EQ(resolvePath(u(dir / "link/./inner/../inner"), viaLink), S_OK);
    // Both sides are resolved, because the temp folder may itself lie behind a link; comparing
    // with the path as written could then fail for no fault of resolvePath.
    ASSERT_EQ(resolvePath(u(dir / "real/inner"), direct), S_OK);
    EXPECT_EQ(viaLink, direct);
    std::u16string missing = u"kept";
    // As with getInfo, a missing last name and a missing folder before it have different codes.
    // The output keeps its earlier value on failure, which "kept" shows.
    EXPECT_EQ(resolvePath(u(dir / "real/none"), missing), hresultFromWin32(win32::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(resolvePath(u(dir / "none/none"), missing), hresultFromWin32(win32::ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(missing, u"kept");
}
