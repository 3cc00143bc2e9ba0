/*
 * Checks how times and attribute bits are kept on a Linux file system, and which operations the
 * read-only bit stops. The first test is pure arithmetic on 100 ns ticks; the others make real
 * entries in a TempDir of their own, act through the layer and then look at the result, partly
 * through the layer and partly with stat and getxattr, so that a matching mistake in setter and
 * getter cannot hide. Bits come from three places: the mode, the name, and a stored extended
 * attribute for what neither can express.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/fs/Attributes.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/FileTime.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using namespace platform;
using namespace platform::fs;

namespace {

std::u16string u(const std::string& s) { return fromUtf8(s); }

// Reads the raw attribute past the layer. A missing attribute, any other failure and a value over
// 64 bytes all give an empty string. getxattr adds no terminator, so the length it returns sets
// the end of the string.
std::string storedValue(const std::string& path) {
    char buf[64];
    ssize_t n = ::getxattr(path.c_str(), kAttrXattrName, buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

} // namespace

TEST(FileTime, TicksAndUnixTimesMatchAtTheEdges) {
    // The pair is a timespec: nsec counts forward from sec even before 1970. So -1 s and 999999900
    // ns is -10000000 + 9999999 = -1 tick from the epoch, and 199 ns is one tick with 99 ns
    // dropped.
    struct Case {
        std::int64_t sec;
        std::uint32_t nsec;
        std::uint64_t ticks;
    } cases[] = {
        {0, 0, kUnixEpochTicks},
        {0, 199, kUnixEpochTicks + 1},                      // cut to whole 100 ns
        {-1, 999999900, kUnixEpochTicks - 1},               // just before 1970
        {946684800, 0, 0x01BF53EB256D4000ull},              // 2000-01-01
        {-11644473600LL, 0, 0},                             // 1601-01-01
        {-11644473601LL, 0, 0},                             // before 1601: clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sec);
        EXPECT_EQ(ticksFromUnix(c.sec, c.nsec), c.ticks);
    }
    // The first value lies before 1970 and must come back as -1 s and 999999900 ns. A division
    // that truncates toward zero would give 0 s and -100 ns, which the bounds below catch.
    for (std::uint64_t t : std::initializer_list<std::uint64_t>{kUnixEpochTicks - 1, kUnixEpochTicks + 1234567, 0x01BF53EB256D4001ull}) {
        timespec ts = unixFromTicks(t);
        EXPECT_EQ(ticksFromUnix(ts.tv_sec, static_cast<std::uint32_t>(ts.tv_nsec)), t);
        EXPECT_GE(ts.tv_nsec, 0);
        EXPECT_LT(ts.tv_nsec, 1000000000);
    }
}

TEST(FileInfo, WriteTimeRoundTripsTo100NsAndCreationTimeIsRead) {
    testenv::TempDir dir;
    testenv::writeText(dir / "f", "abc");
    // An odd count is no multiple of ten, so a time cut to microseconds anywhere on the way would
    // come back different.
    const std::uint64_t t = 0x01D9F00DDEADBEE7ull;   // an odd tick count, 2023
    ASSERT_EQ(setLastWriteTime(u(dir / "f"), t), S_OK);
    FileInfo info;
    ASSERT_EQ(getInfo(u(dir / "f"), info), S_OK);
    EXPECT_EQ(info.lastWriteTime, t);
    EXPECT_EQ(info.size, 3u);
    EXPECT_EQ(info.type, EntryType::File);
    // ext4 and tmpfs keep a birth time; it is when the test made the file, not the set time.
    std::uint64_t now = ticksFromUnix(::time(nullptr) + 1, 0);
    // The window reaches ten minutes back. The second added to now makes up for time() dropping
    // the fraction: a file made at 10.4 s would otherwise seem younger than a now of 10 s.
    EXPECT_GT(info.creationTime, now - 600 * kTicksPerSecond);
    EXPECT_LE(info.creationTime, now);
}

TEST(FileInfo, MissingEntriesGive2Or3AsTheirFolderExists) {
    testenv::TempDir dir;
    FileInfo info;
    // Linux answers ENOENT in both cases; the layer has to tell a missing last name (code 2) from
    // a missing folder on the way (code 3).
    EXPECT_EQ(getInfo(u(dir / "none"), info), makeHResult(0x80070002u));
    EXPECT_EQ(getInfo(u(dir / "none/deeper"), info), makeHResult(0x80070003u));
    std::uint32_t a = 0;
    EXPECT_EQ(getAttributes(u(dir / "none"), a), makeHResult(0x80070002u));
}

TEST(Attributes, ReadFromModeNameLinksAndTheStoredBits) {
    testenv::TempDir dir;
    testenv::writeText(dir / "plain", "x");
    testenv::writeText(dir / "ro", "x");
    ::chmod((dir / "ro").c_str(), 0444);
    testenv::writeText(dir / ".hidden", "x");
    testenv::makeDirs(dir / "folder");
    testenv::makeDirs(dir / ".config");
    // The targets are relative, so they resolve from the folder that holds the link, not from the
    // test's working directory.
    ASSERT_EQ(::symlink("plain", (dir / "to-file").c_str()), 0);
    ASSERT_EQ(::symlink("folder", (dir / "to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(::symlink("ro", (dir / "to-ro").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dir / "ro-fifo").c_str(), 0444), 0);
    ASSERT_EQ(::symlink("fifo", (dir / "to-fifo").c_str()), 0);

    // A link has its own bit plus what its target adds: the folder's for to-folder, read-only for
    // to-ro, nothing for dangling. kAttrNormal appears only where no other bit does.
    struct Case {
        const char* name;
        std::uint32_t expected;
    } cases[] = {
        {"plain", kAttrNormal},
        {"ro", kAttrReadOnly},
        {".hidden", kAttrHidden},
        {"folder", kAttrDirectory},
        {".config", kAttrDirectory | kAttrHidden},
        {"to-file", kAttrReparsePoint},
        {"to-folder", kAttrReparsePoint | kAttrDirectory},
        {"dangling", kAttrReparsePoint},
        {"to-ro", kAttrReparsePoint | kAttrReadOnly},
        // No file: whoever lists it must know.
        {"fifo", kAttrDevice},
        {"ro-fifo", kAttrDevice | kAttrReadOnly},
        {"to-fifo", kAttrReparsePoint | kAttrDevice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t a = 0;
        ASSERT_EQ(getAttributes(u(dir / c.name), a), S_OK);
        EXPECT_EQ(a, c.expected);
    }
}

TEST(Attributes, SystemAndArchiveLiveInTheUserAttribute) {
    testenv::TempDir dir;
    testenv::writeText(dir / "f", "x");
    ASSERT_EQ(setAttributes(u(dir / "f"), kAttrSystem | kAttrArchive | kAttrHidden), S_OK);
    // Eight hex digits: archive 0x20 plus system 0x4 makes 0x24. The hidden bit is accepted but
    // not stored, and the file keeps its name.
    EXPECT_EQ(storedValue(dir / "f"), "00000024");
    std::uint32_t a = 0;
    ASSERT_EQ(getAttributes(u(dir / "f"), a), S_OK);
    EXPECT_EQ(a, kAttrSystem | kAttrArchive);   // hidden is the name's business

    ASSERT_EQ(setAttributes(u(dir / "f"), kAttrNormal), S_OK);
    EXPECT_EQ(storedValue(dir / "f"), "");       // nothing left to store: attribute removed
    ASSERT_EQ(getAttributes(u(dir / "f"), a), S_OK);
    EXPECT_EQ(a, kAttrNormal);

    // A value we did not write carries no bits.
    ASSERT_EQ(::setxattr((dir / "f").c_str(), kAttrXattrName, "zz", 2, 0), 0);
    ASSERT_EQ(getAttributes(u(dir / "f"), a), S_OK);
    EXPECT_EQ(a, kAttrNormal);
}

TEST(Attributes, FileReadOnlyIsTheWriteBitAndComesBack) {
    testenv::TempDir dir;
    testenv::writeText(dir / "f", "x");
    ::chmod((dir / "f").c_str(), 0664);
    ASSERT_EQ(setAttributes(u(dir / "f"), kAttrReadOnly | kAttrArchive), S_OK);
    struct stat st{};
    ::stat((dir / "f").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_TRUE(isReadOnly(u(dir / "f")));
    ASSERT_EQ(setAttributes(u(dir / "f"), kAttrArchive), S_OK);
    ::stat((dir / "f").c_str(), &st);
    // Clearing read-only gives write back to the owner alone: 0664 went to 0444 and returns as
    // 0644, so the group's write bit is not restored.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(isReadOnly(u(dir / "f")));
    EXPECT_EQ(storedValue(dir / "f"), "00000020");
}

TEST(Attributes, FolderReadOnlyIsStoredAndStopsOnlyItsRemoval) {
    testenv::TempDir dir;
    testenv::makeDirs(dir / "ro");
    ASSERT_EQ(setAttributes(u(dir / "ro"), kAttrReadOnly), S_OK);
    struct stat st{};
    ::stat((dir / "ro").c_str(), &st);
    EXPECT_TRUE(st.st_mode & S_IWUSR);            // the mode is untouched
    std::uint32_t a = 0;
    ASSERT_EQ(getAttributes(u(dir / "ro"), a), S_OK);
    EXPECT_EQ(a, kAttrDirectory | kAttrReadOnly);

    EXPECT_EQ(createFolder(u(dir / "ro/child")), S_OK);
    UniqueFd fd;
    EXPECT_EQ(openFile(u(dir / "ro/file"), false, true, OpenDisposition::CreateNew, fd), S_OK);
    // The children go first, so the folder is empty when its own removal is tried: the refusal
    // then comes from the stored bit and not from its contents.
    EXPECT_EQ(removeFolder(u(dir / "ro/child")), S_OK);
    EXPECT_EQ(removeFile(u(dir / "ro/file")), S_OK);
    EXPECT_EQ(removeFolder(u(dir / "ro")), E_ACCESSDENIED);
    EXPECT_TRUE(testenv::exists(dir / "ro"));
    ASSERT_EQ(setAttributes(u(dir / "ro"), 0), S_OK);
    EXPECT_EQ(removeFolder(u(dir / "ro")), S_OK);
}

// Tests run as root, for whom the permission bits stop nothing: the refusals below come from
// the layer itself, so a user sees the same.
TEST(ReadOnly, EveryWriteToAReadOnlyFileIsRefused) {
    testenv::TempDir dir;
    testenv::writeText(dir / "ro", "keep");
    ::chmod((dir / "ro").c_str(), 0444);
    testenv::writeText(dir / "other", "new");

    UniqueFd fd;
    // The two flags ask for reading and writing. Wanting to write is enough to be refused, with or
    // without reading, while reading alone is let through below.
    EXPECT_EQ(openFile(u(dir / "ro"), true, true, OpenDisposition::OpenExisting, fd), E_ACCESSDENIED);
    EXPECT_EQ(openFile(u(dir / "ro"), false, true, OpenDisposition::OpenExisting, fd), E_ACCESSDENIED);
    // A refused open hands out no descriptor, so a caller that overlooks the code has nothing to
    // write through.
    EXPECT_FALSE(fd.valid());
    EXPECT_EQ(openFile(u(dir / "ro"), true, false, OpenDisposition::OpenExisting, fd), S_OK);
    EXPECT_EQ(removeFile(u(dir / "ro")), E_ACCESSDENIED);
    EXPECT_EQ(setLastWriteTime(u(dir / "ro"), kUnixEpochTicks), E_ACCESSDENIED);
    // Replacing by rename needs write access to the folder only, so the kernel would let it pass;
    // the target's own bit has to be checked before the move. Both files must survive the refusal.
    EXPECT_EQ(moveFile(u(dir / "other"), u(dir / "ro"), true), E_ACCESSDENIED);
    EXPECT_EQ(testenv::readText(dir / "ro"), "keep");
    EXPECT_TRUE(testenv::exists(dir / "other"));
    // Renaming the read-only file itself is allowed.
    EXPECT_EQ(moveFile(u(dir / "ro"), u(dir / "ro2"), true), S_OK);
    EXPECT_EQ(testenv::readText(dir / "ro2"), "keep");
}
