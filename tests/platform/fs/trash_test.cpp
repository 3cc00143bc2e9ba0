/*
 * Moves real files and folders to the trash and checks what lands on disk. `u` turns UTF-8 paths
 * into the UTF-16 that `moveToTrash` takes, and the TrashedEntry it fills is compared with paths
 * built by hand from the data folder or the mount point. `checkInfo` then reads the matching
 * .trashinfo file. The scoped home is set up before any move, because the expected home trash
 * hangs from its data folder.
 */
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/Trash.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using namespace platform;
using namespace platform::fs;

namespace {

std::u16string u(const std::string& s) { return fromUtf8(s); }

// Checks a .trashinfo file against the freedesktop.org format and returns its Path value.
std::string checkInfo(const std::string& infoPath) {
    std::string text = testenv::readText(infoPath);
    std::smatch m;
    static const std::regex shape("\\[Trash Info\\]\nPath=([^\n]+)\nDeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\n");
    // regex_match needs the whole text to fit, so an extra line or a missing last line end fails.
    // The expectation does not stop the test: on a mismatch `m` is empty and the caller gets an
    // empty string.
    EXPECT_TRUE(std::regex_match(text, m, shape)) << text;
    return m.size() > 1 ? m[1].str() : std::string();
}

} // namespace

TEST(Trash, FilesGoToTheHomeTrashWithValidInfo) {
    testenv::ScopedHome home;
    testenv::TempDir dir;
    testenv::makeDirs(dir / "one");
    testenv::makeDirs(dir / "two");
    testenv::writeText(dir / "one/my report.txt", "1");
    testenv::writeText(dir / "two/my report.txt", "2");
    ::chmod((dir / "two/my report.txt").c_str(), 0444);   // the trash takes read-only files too

    TrashedEntry first, second;
    ASSERT_EQ(moveToTrash(u(dir / "one/my report.txt"), &first), S_OK);
    ASSERT_EQ(moveToTrash(u(dir / "two/my report.txt"), &second), S_OK);
    std::string trash = home.dataHome() + "/Trash";
    EXPECT_EQ(first.trashFolder, u(trash));
    EXPECT_EQ(first.filesPath, u(trash + "/files/my report.txt"));
    // The first file holds the name, so the second gets a number after the whole name, extension
    // included, and .trashinfo is added after that number.
    EXPECT_EQ(second.filesPath, u(trash + "/files/my report.txt.2"));
    EXPECT_EQ(second.infoPath, u(trash + "/info/my report.txt.2.trashinfo"));
    EXPECT_EQ(testenv::readText(trash + "/files/my report.txt"), "1");
    EXPECT_EQ(testenv::readText(trash + "/files/my report.txt.2"), "2");
    EXPECT_FALSE(testenv::exists(dir / "one/my report.txt"));

    // Absolute, with the space escaped as in a URL.
    std::string expected = dir.path() + "/one/my%20report.txt";
    EXPECT_EQ(checkInfo(trash + "/info/my report.txt.trashinfo"), expected);
    EXPECT_EQ(checkInfo(trash + "/info/my report.txt.2.trashinfo"), dir.path() + "/two/my%20report.txt");
    struct stat st{};
    ASSERT_EQ(::stat((trash + "/files").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Trash, FoldersAndOddNamesGoWhole) {
    testenv::ScopedHome home;
    testenv::TempDir dir;
    testenv::makeDirs(dir / "caf\xc3\xa9/inner");
    testenv::writeText(dir / "caf\xc3\xa9/inner/x", "x");
    TrashedEntry t;
    // The trailing slash must not leave an empty entry name: the folder is filed under its last
    // component.
    ASSERT_EQ(moveToTrash(u(dir / "caf\xc3\xa9/"), &t), S_OK);
    std::string trash = home.dataHome() + "/Trash";
    EXPECT_EQ(testenv::readText(trash + "/files/caf\xc3\xa9/inner/x"), "x");
    // The two UTF-8 bytes of the accented letter, C3 and A9, are escaped one by one in Path, while
    // the info file's own name keeps them raw.
    EXPECT_EQ(checkInfo(trash + "/info/caf\xc3\xa9.trashinfo"), dir.path() + "/caf%C3%A9");
    EXPECT_EQ(moveToTrash(u(dir / "missing")), makeHResult(0x80070002u));
}

TEST(Trash, AnotherFileSystemUsesItsOwnTopFolderTrash) {
    testenv::ScopedHome home;
    struct stat shm{}, tmp{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(home.home().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    std::string top = "/dev/shm";
    struct stat probe{};
    if (::stat("/proc/self/mountinfo", &probe) == 0) {
        // /dev/shm must be the mount point itself for the expected paths below.
        std::string info = testenv::readText("/proc/self/mountinfo");
        if (info.find(" /dev/shm ") == std::string::npos) GTEST_SKIP() << "/dev/shm is not a mount point";
    }
    std::string trash = top + "/.Trash-" + std::to_string(::getuid());
    // Noted before the move, so that the clean-up at the end removes the trash folder only if it
    // was not there before.
    bool hadTrash = testenv::exists(trash);
    struct stat admin{};
    if (::lstat((top + "/.Trash").c_str(), &admin) == 0) GTEST_SKIP() << "an administrator trash exists there";

    testenv::ScopedEnv env({{"TMPDIR", top}});
    // TMPDIR is already changed, so this folder lies under /dev/shm. For /dev/shm/abc the expected
    // Path is abc/note: substr(9) drops the eight characters of the top folder and the slash.
    testenv::TempDir dir;
    testenv::writeText(dir / "note", "n");
    TrashedEntry t;
    ASSERT_EQ(moveToTrash(u(dir / "note"), &t), S_OK);
    EXPECT_EQ(t.trashFolder, u(trash));
    std::string files = toUtf8(t.filesPath), info = toUtf8(t.infoPath);
    EXPECT_EQ(testenv::readText(files), "n");
    // Relative to the top folder in a top-folder trash.
    EXPECT_EQ(checkInfo(info), dir.path().substr(top.size() + 1) + "/note");
    ::unlink(files.c_str());
    ::unlink(info.c_str());
    if (!hadTrash) testenv::removeTree(trash);
}
