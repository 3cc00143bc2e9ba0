#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/fs/Attributes.h"
#include "platform/fs/Copy.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/LibcHooks.h"
#include "platform/fs/Listing.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using namespace platform;
using namespace platform::fs;

namespace {

std::u16string u(const std::string& s) { return fromUtf8(s); }

std::string bigText(std::size_t bytes, char seed) {
    std::string s(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) s[i] = static_cast<char>(seed + (i * 7 + i / 4096) % 61);
    return s;
}

std::vector<std::u16string> names(const std::string& folder) {
    std::vector<DirEntry> entries;
    listFolder(fromUtf8(folder), entries);
    std::vector<std::u16string> out;
    for (auto& e : entries) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
}

// A second file system for the copies that cannot be done by the kernel in one go.
std::string otherFileSystem() {
    struct stat a{}, b{};
    if (::stat("/dev/shm", &a) != 0 || ::stat(testenv::TempDir().path().c_str(), &b) != 0) return {};
    return a.st_dev != b.st_dev ? "/dev/shm" : "";
}

} // namespace

TEST(CopyFile, KeepsDataWriteTimeToTheTickModeAndStoredBits) {
    testenv::TempDir dir;
    std::string data = bigText(kCopyChunkBytes * 2 + 12345, 'a');
    testenv::writeText(dir / "src", data);
    ::chmod((dir / "src").c_str(), 0640);
    const std::uint64_t t = 0x01D9F00DDEADBEE7ull;
    ASSERT_EQ(setLastWriteTime(u(dir / "src"), t), S_OK);
    ASSERT_EQ(setAttributes(u(dir / "src"), kAttrSystem | kAttrArchive | kAttrReadOnly), S_OK);

    libchooks::Scope hooks;
    std::u16string chosen;
    CopyOptions opts;
    opts.chosen = &chosen;
    ASSERT_EQ(copyFile(u(dir / "src"), u(dir / "dst"), opts), S_OK);
    EXPECT_EQ(chosen, u(dir / "dst"));
    EXPECT_GE(libchooks::copyChunks.load(), 3);   // done by the kernel, a chunk at a time
    EXPECT_EQ(testenv::readText(dir / "dst"), data);
    FileInfo info;
    ASSERT_EQ(getInfo(u(dir / "dst"), info), S_OK);
    EXPECT_EQ(info.lastWriteTime, t);
    EXPECT_EQ(info.mode, 0440u);
    std::uint32_t a = 0;
    ASSERT_EQ(getAttributes(u(dir / "dst"), a), S_OK);
    EXPECT_EQ(a, kAttrSystem | kAttrArchive | kAttrReadOnly);
    EXPECT_EQ(names(dir.path()), (std::vector<std::u16string>{u"dst", u"src"}));   // no temp left
}

TEST(CopyFile, AcrossFileSystemsKeepsTheWriteTime) {
    std::string other = otherFileSystem();
    if (other.empty()) GTEST_SKIP() << "no second file system at /dev/shm";
    testenv::TempDir dir;
    testenv::ScopedEnv env({{"TMPDIR", other}});
    testenv::TempDir far;
    std::string data = bigText(kCopyChunkBytes + 99, 'k');
    testenv::writeText(dir / "src", data);
    const std::uint64_t t = 0x01D00000000000FFull;
    ASSERT_EQ(setLastWriteTime(u(dir / "src"), t), S_OK);
    ASSERT_EQ(copyFile(u(dir / "src"), u(far / "dst"), CopyOptions{}), S_OK);
    EXPECT_EQ(testenv::readText(far / "dst"), data);
    FileInfo info;
    ASSERT_EQ(getInfo(u(far / "dst"), info), S_OK);
    EXPECT_EQ(info.lastWriteTime, t);
}

TEST(CopyFile, CancelMidCopyLeavesTheOldTargetAndNoTemp) {
    testenv::TempDir dir;
    testenv::writeText(dir / "src", bigText(kCopyChunkBytes * 3, 'b'));
    testenv::writeText(dir / "dst", "old target");
    std::atomic<std::int32_t> cancel{0};
    libchooks::Scope hooks;
    libchooks::afterCopyChunk = [&] { cancel = 1; };   // the user stops after the first chunk
    CopyOptions opts;
    opts.cancel = &cancel;
    EXPECT_EQ(copyFile(u(dir / "src"), u(dir / "dst"), opts), hresultFromWin32(kErrorRequestAborted));
    EXPECT_EQ(libchooks::copyChunks.load(), 1);
    EXPECT_EQ(testenv::readText(dir / "dst"), "old target");
    EXPECT_EQ(names(dir.path()), (std::vector<std::u16string>{u"dst", u"src"}));
}

TEST(CopyFile, RefusesReadOnlyAndFolderTargetsAndMissingFolders) {
    testenv::TempDir dir;
    testenv::writeText(dir / "src", "new");
    testenv::writeText(dir / "ro", "old");
    ::chmod((dir / "ro").c_str(), 0444);
    testenv::makeDirs(dir / "folder");
    EXPECT_EQ(copyFile(u(dir / "src"), u(dir / "ro"), CopyOptions{}), E_ACCESSDENIED);
    EXPECT_EQ(testenv::readText(dir / "ro"), "old");
    EXPECT_EQ(copyFile(u(dir / "src"), u(dir / "folder"), CopyOptions{}), E_ACCESSDENIED);
    EXPECT_EQ(copyFile(u(dir / "src"), u(dir / "none/dst"), CopyOptions{}), makeHResult(0x80070003u));
    EXPECT_EQ(copyFile(u(dir / "none"), u(dir / "dst"), CopyOptions{}), makeHResult(0x80070002u));
    EXPECT_EQ(copyFile(u(dir / "folder"), u(dir / "dst"), CopyOptions{}), E_ACCESSDENIED);
    EXPECT_EQ(names(dir.path()), (std::vector<std::u16string>{u"folder", u"ro", u"src"}));
}

TEST(CopyFile, WithoutReplaceTakesTheFirstFreeNameAtomically) {
    testenv::TempDir dir;
    testenv::writeText(dir / "src", "new");
    testenv::writeText(dir / "a", "1");
    testenv::writeText(dir / "a2", "2");
    testenv::makeDirs(dir / "a3");   // a folder takes a name too
    CopyOptions opts;
    opts.replace = false;
    EXPECT_EQ(copyFile(u(dir / "src"), u(dir / "a"), opts), makeHResult(0x80070050u));

    std::u16string chosen;
    std::vector<unsigned> asked;
    opts.chosen = &chosen;
    opts.nextName = [&](unsigned n) {
        asked.push_back(n);
        return u(dir / ("a" + std::to_string(n)));
    };
    ASSERT_EQ(copyFile(u(dir / "src"), u(dir / "a"), opts), S_OK);
    EXPECT_EQ(asked, (std::vector<unsigned>{2, 3, 4}));
    EXPECT_EQ(chosen, u(dir / "a4"));
    EXPECT_EQ(testenv::readText(dir / "a4"), "new");
    EXPECT_EQ(testenv::readText(dir / "a"), "1");
    EXPECT_EQ(testenv::readText(dir / "a2"), "2");

    opts.nextName = [](unsigned) { return std::u16string(); };
    EXPECT_EQ(copyFile(u(dir / "src"), u(dir / "a"), opts), makeHResult(0x80070050u));
    EXPECT_EQ(names(dir.path()), (std::vector<std::u16string>{u"a", u"a2", u"a3", u"a4", u"src"}));
}
