#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// The same size and seed always give the same bytes. The i / 4096 term shifts the pattern by one
// for each 4 KiB block: byte 4096 is seed + 3 where the plain pattern would give seed + 2. Blocks
// copied to the wrong place are thus more likely to show.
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
    // A folder's entries come in no fixed order, so they are sorted before being compared with a
    // list written out by hand.
    std::sort(out.begin(), out.end());
    return out;
}

// A second file system for the copies that cannot be done by the kernel in one go.
std::string otherFileSystem() {
    // Two paths share a file system when their device numbers match. If they do, or if either stat
    // fails, the result is empty and the caller skips its test. The unnamed TempDir lives until
    // the whole condition is done, so its path can still be read.
    struct stat a{}, b{};
    if (::stat("/dev/shm", &a) != 0 || ::stat(testenv::TempDir().path().c_str(), &b) != 0) return {};
    return a.st_dev != b.st_dev ? "/dev/shm" : "";
}

} // namespace

TEST(CopyFile, KeepsDataWriteTimeToTheTickModeAndStoredBits) {
    testenv::TempDir dir;
    // Two full chunks and a short one, so a loop that mishandles the last partial chunk is caught,
    // and the kernel is called at least three times.
    std::string data = bigText(kCopyChunkBytes * 2 + 12345, 'a');
    testenv::writeText(dir / "src", data);
    ::chmod((dir / "src").c_str(), 0640);
    const std::uint64_t t = 0x01D9F00DDEADBEE7ull;
    ASSERT_EQ(setLastWriteTime(u(dir / "src"), t), S_OK);
    // Set after the write time, because a read-only file refuses setLastWriteTime.
    ASSERT_EQ(setAttributes(u(dir / "src"), kAttrSystem | kAttrArchive | kAttrReadOnly), S_OK);

    // Declared right before the copy, so copyChunks starts from zero here. The count below is a
    // lower bound, since the kernel may copy less than it is asked for.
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
    // The source was 0640 and lost its write bit when made read-only, so the copy must show 0440.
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
    // Order matters: dir is made under the usual temp folder, then TMPDIR points to the other file
    // system, and only then is far made, so that the two lie on different devices.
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
    // The flag goes up while most of the data is still to be copied. A count of exactly one below
    // shows that it is looked at before the next chunk and not only at the end.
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
    // A folder as the source is refused with the same code as a folder as the target. The listing
    // below shows that none of the five refusals left a dst or a temporary file.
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
    // With no nextName to ask, a taken name is simply an error, and the existing file stays.
    EXPECT_EQ(copyFile(u(dir / "src"), u(dir / "a"), opts), makeHResult(0x80070050u));

    std::u16string chosen;
    std::vector<unsigned> asked;
    opts.chosen = &chosen;
    opts.nextName = [&](unsigned n) {
        asked.push_back(n);
        return u(dir / ("a" + std::to_string(n)));
    };
    ASSERT_EQ(copyFile(u(dir / "src"), u(dir / "a"), opts), S_OK);
    // The given name is tried first without asking, then numbers from 2 upward: a, a2 and the
    // folder a3 are taken, so a4 wins after three questions. The name used is reported through
    // chosen.
    EXPECT_EQ(asked, (std::vector<unsigned>{2, 3, 4}));
    EXPECT_EQ(chosen, u(dir / "a4"));
    EXPECT_EQ(testenv::readText(dir / "a4"), "new");
    EXPECT_EQ(testenv::readText(dir / "a"), "1");
    EXPECT_EQ(testenv::readText(dir / "a2"), "2");

    // An empty name means there are no more to offer. The copy then ends with the same code as
    // with no nextName, rather than asking forever.
    opts.nextName = [](unsigned) { return std::u16string(); };
    EXPECT_EQ(copyFile(u(dir / "src"), u(dir / "a"), opts), makeHResult(0x80070050u));
    EXPECT_EQ(names(dir.path()), (std::vector<std::u16string>{u"a", u"a2", u"a3", u"a4", u"src"}));
}

namespace {

// The ways a file can change under a copy; each leaves the source as a whole new state.
struct Change {
    const char* name;
    std::function<void(const std::string& src, int n)> apply;   // n: the how-manieth change
};

// The seed runs from 'A' to 'T' and starts over after twenty changes. Neighbouring values of n
// always differ, which is what makes each rewrite a real change.
std::string sameSizeText(std::size_t bytes, int n) { return bigText(bytes, static_cast<char>('A' + n % 20)); }

const std::vector<Change>& changes() {
    static const std::vector<Change> list = {
        {"grown", [](const std::string& src, int n) { testenv::writeText(src, testenv::readText(src) + std::to_string(n)); }},
        {"rewritten in place, same size",
         [](const std::string& src, int n) {
             const std::size_t size = testenv::readText(src).size();
             testenv::writeText(src, sameSizeText(size, n));
         }},
        {"rewritten in place, same size, time put back",
         [](const std::string& src, int n) {
             struct stat st{};
             ::stat(src.c_str(), &st);
             const std::string text = sameSizeText(static_cast<std::size_t>(st.st_size), n);
             // Opened without O_TRUNC, so the file keeps its inode and its size throughout and
             // only its bytes change.
             int fd = ::open(src.c_str(), O_WRONLY | O_CLOEXEC);
             // A failed ASSERT here leaves this lambda only; the copy that called the hook carries
             // on, and the test is marked as failed.
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
             // With size and write time as before, those two cannot betray the change. The kernel
             // still moves the change time, which futimens cannot set back.
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::futimens(fd, times), 0);
             ::close(fd);
         }},
        {"replaced by another file",
         [](const std::string& src, int n) {
             const std::size_t size = testenv::readText(src).size();
             testenv::writeText(src + ".new", sameSizeText(size, n));
             // The name now belongs to a new inode, while the copy may go on reading the old one
             // through its open descriptor. /proc then shows that descriptor's path with "
             // (deleted)" added, so the hook in the test below does not take it for the source
             // until the name is opened again.
             ASSERT_EQ(::rename((src + ".new").c_str(), src.c_str()), 0);
         }},
    };
    return list;
}

} // namespace

// A writer at work on the source between the copy's chunks: what is put in place is always a
// state the source had; a source that keeps changing fails the copy and leaves the old target.
TEST(CopyFile, ASourceChangedWhileCopiedIsReadAgainOnceAndNeverPutInPlaceTorn) {
    for (const Change& change : changes()) {
        for (bool always : {false, true}) {
            SCOPED_TRACE(std::string(change.name) + (always ? ", at every read" : ", once"));
            testenv::TempDir dir;
            testenv::writeText(dir / "src", bigText(kCopyChunkBytes * 3 + 17, 'c'));
            // A time well in the past makes an ordinary rewrite move the write time visibly,
            // however coarse the file system's clock is.
            ASSERT_EQ(setLastWriteTime(u(dir / "src"), 0x01D9000000000000ull), S_OK);
            testenv::writeText(dir / "dst", "old target");
            libchooks::Scope hooks;
            int made = 0;
            libchooks::afterSourceChunk = [&](int in) {
                // A bounded writer: a copy that reads on to the end of a growing file ends too.
                if (libchooks::pathOf(in) != dir / "src" || (!always && made > 0) || made > 50) return;
                // made goes up before the change is applied, so the first change is number 1, and
                // in the "once" case later chunks find it above zero and leave the source alone.
                change.apply(dir / "src", ++made);
            };
            const HRESULT hr = copyFile(u(dir / "src"), u(dir / "dst"), CopyOptions{});
            // The writer stops here, so the comparisons below read a source at rest.
            libchooks::afterSourceChunk = nullptr;
            // Without this the test could pass having changed nothing, for instance if the copy
            // went through calls the hooks do not see.
            ASSERT_GT(made, 0);
            if (always) {
                EXPECT_EQ(hr, hresultFromWin32(kErrorSourceChanged));
                EXPECT_EQ(testenv::readText(dir / "dst"), "old target");
            } else {
                ASSERT_EQ(hr, S_OK);
                // Compared with the source as it is now, after the change: a mix of old and new
                // chunks would match neither state.
                EXPECT_EQ(testenv::readText(dir / "dst"), testenv::readText(dir / "src"));
                FileInfo from, to;
                ASSERT_EQ(getInfo(u(dir / "src"), from), S_OK);
                ASSERT_EQ(getInfo(u(dir / "dst"), to), S_OK);
                EXPECT_EQ(to.lastWriteTime, from.lastWriteTime);
            }
            EXPECT_EQ(names(dir.path()), (std::vector<std::u16string>{u"dst", u"src"}));
        }
    }
}

// The modes of the table, new and replacing a target open to all: the copy has the source's
// bits, and while its data was written it was its owner's alone, whatever the umask.
TEST(CopyFile, TakesTheSourcesModeAndIsNeverWiderWhileWritten) {
    // With no umask, nothing but the copy itself can narrow the mode of the file being written.
    const mode_t savedMask = ::umask(0);
    for (mode_t mode : {0600, 0640, 0700, 0755, 0775}) {
        for (bool replace : {false, true}) {
            // to_string prints decimal, so mode 0640 appears as 416 in a failure message.
            SCOPED_TRACE(std::to_string(mode) + (replace ? " replacing" : " new"));
            testenv::TempDir dir;
            testenv::makeDirs(dir / "to");
            testenv::writeText(dir / "src", bigText(kCopyChunkBytes * 2 + 5, 'm'));
            ASSERT_EQ(::chmod((dir / "src").c_str(), mode), 0);
            if (replace) {
                testenv::writeText(dir / "to/dst", "old");
                // The old target is as open as can be, so a copy that took over its mode instead
                // of the source's would fail for each mode in the table.
                ASSERT_EQ(::chmod((dir / "to/dst").c_str(), 0777), 0);
            }
            libchooks::Scope hooks;
            std::vector<mode_t> whileWritten;
            // Runs while the copy is under way and looks in the target's folder for the temporary
            // file by its prefix, noting its mode after each chunk.
            libchooks::afterCopyChunk = [&] {
                for (const std::string& n : testenv::namesIn(dir / "to")) {
                    struct stat st{};
                    if (n.rfind(".duva-tmp-", 0) == 0 && ::lstat((dir / ("to/" + n)).c_str(), &st) == 0)
                        whileWritten.push_back(st.st_mode & 07777);
                }
            };
            ASSERT_EQ(copyFile(u(dir / "src"), u(dir / "to/dst"), CopyOptions{}), S_OK);
            struct stat st{};
            ASSERT_EQ(::stat((dir / "to/dst").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode);
            // If the prefix or the place of the temporary file changes, nothing is collected and
            // the loop below would pass without checking anything; this stops that.
            ASSERT_FALSE(whileWritten.empty());
            // 077 covers all bits of group and others, so only the owner may have access during
            // the write.
            for (mode_t m : whileWritten) EXPECT_EQ(m & 077, 0u) << std::oct << m;
        }
    }
    ::umask(savedMask);
}

// The group goes along where the copier may give it; where not, the copy's own group may do no
// more than anyone may with the source.
TEST(CopyFile, TakesTheSourcesGroupOrNarrowsItsOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own files of other groups and to become nobody";
    testenv::TempDir dir;
    testenv::writeText(dir / "src", "shared");
    ASSERT_EQ(::chown((dir / "src").c_str(), 0, 4242), 0);
    ASSERT_EQ(::chmod((dir / "src").c_str(), 0664), 0);
    ASSERT_EQ(copyFile(u(dir / "src"), u(dir / "mine"), CopyOptions{}), S_OK);
    struct stat st{};
    ASSERT_EQ(::stat((dir / "mine").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 4242u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);

    // Copied by nobody, who is no member of group 4242: the copy's group (nobody's) gets what
    // others get from the source.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    // A process that gives up root cannot take it back, so the copy as nobody runs in a child. The
    // folder was opened to all just before so that nobody can create files in it.
    pid_t child = ::fork();
    if (child == 0) {
        // The group has to go first: once the user is no longer root, setgid would be refused.
        // Exit code 2 means the switch failed, 1 that the copy did. _exit leaves without running
        // the destructors and exit handlers the child shares with the test.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(copyFile(u(dir / "src"), u(dir / "theirs"), CopyOptions{}) == S_OK ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(::stat((dir / "theirs").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 65534u);
    // Others may only read the 0664 source, so the group's 6 is narrowed to 4 and the copy becomes
    // 0644.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(testenv::readText(dir / "theirs"), "shared");
}
