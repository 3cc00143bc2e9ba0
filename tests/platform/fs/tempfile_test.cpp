// Our temp files: never listed, locked while written, removed only when their writer is gone,
// and renamed into place without ever writing through a link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/error/Win32Error.h"
#include "platform/fs/Listing.h"
#include "platform/fs/RootFolder.h"
#include "platform/fs/StagingFolder.h"
#include "platform/fs/TempFile.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using namespace platform;
using namespace platform::fs;

namespace {

std::u16string u(const std::string& s) { return fromUtf8(s); }

std::vector<std::string> listed(const std::string& folder) {
    std::vector<DirEntry> entries;
    EXPECT_EQ(listFolder(u(folder), entries), S_OK);
    std::vector<std::string> names;
    for (const DirEntry& e : entries) names.push_back(toUtf8(e.name));
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> onDisk(const testenv::TempDir& dir) {
    std::vector<std::string> names;
    UniqueFd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(listNames(fd.get(), names), 0);
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t sweep(const testenv::TempDir& dir) {
    UniqueFd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> names;
    listNames(fd.get(), names);
    return removeStaleTemps(fd.get(), names.data(), names.size());
}

} // namespace

TEST(TempFile, OurNamesAreNeverListedOthersAre) {
    testenv::TempDir dir;
    for (const char* name : {".duva-tmp-0123456789ab", ".duva-tmp-0123456789AB", ".duva-tmp-123", "a.txt",
                             ".duva-tmp-0123456789abc"})
        testenv::writeText(dir / name, "x");
    EXPECT_EQ(listed(dir.path()), (std::vector<std::string>{".duva-tmp-0123456789AB", ".duva-tmp-0123456789abc",
                                                             ".duva-tmp-123", "a.txt"}));
}

TEST(TempFile, OnlyTempFilesWhoseWriterIsGoneAreRemoved) {
    testenv::TempDir dir;
    RootFolder root;
    ASSERT_EQ(RootFolder::open(u(dir.path()), root), S_OK);
    // Ours, being written.
    TempFile mine;
    ASSERT_EQ(TempFile::create(root, u"", mine), S_OK);
    ASSERT_EQ(::write(mine.fd(), "data", 4), 4);
    // Another process's, being written.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t writer = ::fork();
    if (writer == 0) {
        TempFile theirs;
        if (TempFile::createIn(root.fd(), theirs) != 0) ::_exit(1);
        [[maybe_unused]] auto n = ::write(theirs.fd(), "theirs", 6);
        [[maybe_unused]] auto m = ::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // Left by writers that died: one with content, one they never wrote to.
    testenv::writeText(dir / ".duva-tmp-aaaaaaaaaaaa", "half a copy");
    testenv::writeText(dir / ".duva-tmp-bbbbbbbbbbbb", "");
    testenv::writeText(dir / "user.txt", "kept");

    EXPECT_EQ(sweep(dir), 2u);
    std::vector<std::string> names = onDisk(dir);
    EXPECT_EQ(names.size(), 3u);   // ours, theirs and the user's file
    EXPECT_NE(std::find(names.begin(), names.end(), mine.name()), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "user.txt"), names.end());

    // The other writer is killed: its file is a leftover now.
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    EXPECT_EQ(sweep(dir), 1u);
    EXPECT_EQ(onDisk(dir), (std::vector<std::string>{mine.name(), "user.txt"}));
    mine.discard();
    EXPECT_EQ(onDisk(dir), (std::vector<std::string>{"user.txt"}));
}

TEST(TempFile, OnlyStagingFoldersWhoseWriterIsGoneAreRemovedWithTheirFiles) {
    testenv::TempDir dir;
    // Ours, in use, with a file written.
    UniqueFd root(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    StagingFolder mine;
    ASSERT_EQ(mine.create(root.get()), 0);
    std::string written;
    UniqueFd file;
    ASSERT_EQ(mine.createFile(1, 0600, written, file), 0);
    ASSERT_EQ(::write(file.get(), "data", 4), 4);
    file.reset();
    // Left by a writer that died, with files; and a folder of our name holding a folder, which
    // no writer of ours makes: it stays.
    testenv::makeDirs(dir / ".duva-tmp-cccccccccccc/0");
    testenv::makeDirs(dir / ".duva-tmp-cccccccccccc/5");
    testenv::writeText(dir / ".duva-tmp-cccccccccccc/0/1a", "a copy");
    testenv::writeText(dir / ".duva-tmp-cccccccccccc/5/1b", "");
    testenv::writeText(dir / ".duva-tmp-cccccccccccc/loose", "x");
    testenv::makeDirs(dir / ".duva-tmp-dddddddddddd/1/inner");

    ASSERT_EQ(onDisk(dir).size(), 3u);
    EXPECT_EQ(sweep(dir), 1u);
    const std::vector<std::string> names = onDisk(dir);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".duva-tmp-cccccccccccc"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".duva-tmp-dddddddddddd"), 1);
    EXPECT_TRUE(testenv::exists(dir / ".duva-tmp-dddddddddddd/1/inner"));
    // Ours is whole, and goes with what it holds once done.
    UniqueFd staged(::openat(mine.fd(), written.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(staged.valid());
    mine.remove();
    EXPECT_EQ(onDisk(dir), (std::vector<std::string>{".duva-tmp-dddddddddddd"}));
}

TEST(TempFile, CommitReplacesALinkItselfAndRefusesFoldersAndReadOnlyFiles) {
    testenv::TempDir dir;
    testenv::makeDirs(dir / "in");
    testenv::writeText(dir / "outside.txt", "outside");
    ::symlink((dir / "outside.txt").c_str(), (dir / "in/linked.txt").c_str());
    testenv::makeDirs(dir / "in/folder");
    testenv::writeText(dir / "in/ro.txt", "read-only");
    ::chmod((dir / "in/ro.txt").c_str(), 0444);
    testenv::writeText(dir / "in/taken.txt", "taken");
    RootFolder root;
    ASSERT_EQ(RootFolder::open(u(dir / "in"), root), S_OK);

    struct Case {
        const char* name;
        bool replace;
        HRESULT expected;
    } cases[] = {
        {"linked.txt", true, S_OK},
        {"folder", true, E_ACCESSDENIED},
        {"ro.txt", true, E_ACCESSDENIED},
        {"taken.txt", false, hresultFromWin32(win32::ERROR_FILE_EXISTS)},
        {"new.txt", false, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile temp;
        ASSERT_EQ(TempFile::create(root, u"", temp), S_OK);
        ASSERT_EQ(::write(temp.fd(), "new", 3), 3);
        EXPECT_EQ(temp.commit(u(c.name), c.replace), c.expected);
    }
    struct stat st{};
    ASSERT_EQ(::lstat((dir / "in/linked.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(testenv::readText(dir / "in/linked.txt"), "new");
    EXPECT_EQ(testenv::readText(dir / "outside.txt"), "outside");
    EXPECT_EQ(testenv::readText(dir / "in/ro.txt"), "read-only");
    EXPECT_EQ(testenv::readText(dir / "in/taken.txt"), "taken");
    EXPECT_EQ(testenv::readText(dir / "in/new.txt"), "new");
    // The refused ones left nothing behind.
    std::vector<std::string> names;
    UniqueFd fd(::open((dir / "in").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    listNames(fd.get(), names);
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return isTempName(n); }), 0);
}
