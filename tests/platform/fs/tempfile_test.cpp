// Our temp files: marked as ours, never listed, locked while written, removed only when ours
// and their writer is gone, and renamed into place without ever writing through a link. A
// user's entry that only has such a name is listed and never removed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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

// What a writer of ours that died leaves: its temp file, marked and written, nobody holding it.
std::string leftoverOfADeadWriter(const testenv::TempDir& dir, const std::string& text) {
    int made[2];
    EXPECT_EQ(::pipe(made), 0);
    pid_t writer = ::fork();
    if (writer == 0) {
        UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        TempFile temp;
        if (TempFile::createIn(folder.get(), temp) != 0) ::_exit(1);
        [[maybe_unused]] auto n = ::write(temp.fd(), text.data(), text.size());
        [[maybe_unused]] auto m = ::write(made[1], temp.name().data(), temp.name().size());
        ::_exit(0);   // no destructor: the file stays
    }
    ::close(made[1]);
    char name[64] = {};
    const ssize_t n = ::read(made[0], name, sizeof name);
    ::close(made[0]);
    ::waitpid(writer, nullptr, 0);
    return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : std::string();
}

// A mark of ours on a user's entry, as a copy carries it when a user renames it to a temp name:
// it names the temp file the copy was, not this one.
void forgeMark(const std::string& path, const std::string& value) {
    ASSERT_EQ(::lsetxattr(path.c_str(), "user.duva.temp", value.data(), value.size(), 0), 0);
}

} // namespace

TEST(TempFile, OurTempFilesAreNeverListedAUsersEntryOfSuchANameIs) {
    testenv::TempDir dir;
    for (const char* name : {".duva-tmp-0123456789ab", ".duva-tmp-0123456789AB", ".duva-tmp-123", "a.txt",
                             ".duva-tmp-0123456789abc", ".duva-tmp-ffffffffffff"})
        testenv::writeText(dir / name, "x");
    forgeMark(dir / ".duva-tmp-ffffffffffff", ".duva-tmp-000000000000");
    testenv::makeDirs(dir / ".duva-tmp-eeeeeeeeeeee");
    ::symlink("a.txt", (dir / ".duva-tmp-dddddddddddd").c_str());
    RootFolder root;
    ASSERT_EQ(RootFolder::open(u(dir.path()), root), S_OK);
    TempFile writing;
    ASSERT_EQ(TempFile::create(root, u"", writing), S_OK);
    const std::string left = leftoverOfADeadWriter(dir, "half");
    ASSERT_TRUE(isTempName(left));
    UniqueFd staging(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    StagingFolder stage;
    ASSERT_EQ(stage.create(staging.get()), 0);

    EXPECT_EQ(listed(dir.path()),
              (std::vector<std::string>{".duva-tmp-0123456789AB", ".duva-tmp-0123456789ab", ".duva-tmp-0123456789abc",
                                        ".duva-tmp-123", ".duva-tmp-dddddddddddd", ".duva-tmp-eeeeeeeeeeee",
                                        ".duva-tmp-ffffffffffff", "a.txt"}));
}

TEST(TempFile, OnlyOurTempFilesWhoseWriterIsGoneAreRemoved) {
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
    // Left by writers of ours that died: one with content, one they never wrote to.
    const std::string dead1 = leftoverOfADeadWriter(dir, "half a copy");
    const std::string dead2 = leftoverOfADeadWriter(dir, "");
    // A user's: files and a link that only have such a name, nobody holding them.
    testenv::writeText(dir / ".duva-tmp-aaaaaaaaaaaa", "my notes");
    testenv::writeText(dir / ".duva-tmp-bbbbbbbbbbbb", "");
    testenv::writeText(dir / ".duva-tmp-cccccccccccc", "renamed copy");
    forgeMark(dir / ".duva-tmp-cccccccccccc", ".duva-tmp-0a0a0a0a0a0a");
    ::symlink("user.txt", (dir / ".duva-tmp-dddddddddddd").c_str());
    testenv::writeText(dir / "user.txt", "kept");
    const std::vector<std::string> users = {".duva-tmp-aaaaaaaaaaaa", ".duva-tmp-bbbbbbbbbbbb",
                                            ".duva-tmp-cccccccccccc", ".duva-tmp-dddddddddddd", "user.txt"};

    std::vector<std::string> removed;
    UniqueFd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> names;
    listNames(fd.get(), names);
    EXPECT_EQ(removeStaleTemps(fd.get(), names.data(), names.size(), &removed), 2u);
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> dead = {dead1, dead2};
    std::sort(dead.begin(), dead.end());
    EXPECT_EQ(removed, dead);
    std::vector<std::string> names2 = onDisk(dir);
    EXPECT_EQ(names2.size(), users.size() + 2);   // ours, theirs and the user's
    EXPECT_NE(std::find(names2.begin(), names2.end(), mine.name()), names2.end());
    for (const std::string& name : users) EXPECT_NE(std::find(names2.begin(), names2.end(), name), names2.end()) << name;
    EXPECT_EQ(testenv::readText(dir / ".duva-tmp-aaaaaaaaaaaa"), "my notes");

    // The other writer is killed: its file is a leftover now.
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    EXPECT_EQ(sweep(dir), 1u);
    std::vector<std::string> left = users;
    left.push_back(mine.name());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(onDisk(dir), left);
    mine.discard();
    EXPECT_EQ(onDisk(dir), users);
}

TEST(TempFile, OnlyStagingFoldersOfOursWhoseWriterIsGoneAreRemovedWithTheirFiles) {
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
    // Left by a writer of ours that died, with files.
    pid_t writer = ::fork();
    if (writer == 0) {
        StagingFolder theirs;
        std::string name;
        UniqueFd f;
        if (theirs.create(root.get()) != 0 || theirs.createFile(0, 0600, name, f) != 0) ::_exit(1);
        [[maybe_unused]] auto n = ::write(f.get(), "a copy", 6);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A user's folder of such a name, laid out as ours are; and one marked as ours that holds
    // a folder, which no writer of ours makes: both stay.
    testenv::makeDirs(dir / ".duva-tmp-cccccccccccc/0");
    testenv::writeText(dir / ".duva-tmp-cccccccccccc/0/1a", "a user's file");
    testenv::makeDirs(dir / ".duva-tmp-dddddddddddd/1/inner");
    forgeMark(dir / ".duva-tmp-dddddddddddd", ".duva-tmp-dddddddddddd");

    ASSERT_EQ(onDisk(dir).size(), 4u);
    EXPECT_EQ(sweep(dir), 1u);
    const std::vector<std::string> names = onDisk(dir);
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(testenv::readText(dir / ".duva-tmp-cccccccccccc/0/1a"), "a user's file");
    EXPECT_TRUE(testenv::exists(dir / ".duva-tmp-dddddddddddd/1/inner"));
    // Ours is whole, and goes with what it holds once done.
    UniqueFd staged(::openat(mine.fd(), written.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(staged.valid());
    mine.remove();
    EXPECT_EQ(onDisk(dir), (std::vector<std::string>{".duva-tmp-cccccccccccc", ".duva-tmp-dddddddddddd"}));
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
    // In place, a file carries no mark of ours.
    char mark[64];
    EXPECT_LT(::getxattr((dir / "in/new.txt").c_str(), "user.duva.temp", mark, sizeof mark), 0);
    EXPECT_EQ(errno, ENODATA);
    // The refused ones left nothing behind.
    std::vector<std::string> names;
    UniqueFd fd(::open((dir / "in").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    listNames(fd.get(), names);
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return isTempName(n); }), 0);
}
