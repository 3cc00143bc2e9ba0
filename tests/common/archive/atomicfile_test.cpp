/*
 * Drives CAtomicArchiveFile against a real temporary folder and checks what a reader of that
 * folder would find. The fixture puts an old Backup.tsk in place; the tests then open a target,
 * write through a CArchive laid over the file, and commit, abandon or fail. Afterwards they
 * compare the target's bytes or the exact set of names in the folder, so a leftover temp file
 * fails a test just as wrong content does. The archive has to be closed before the commit, since
 * it may still hold data.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <set>
#include <stdexcept>
#include <sys/resource.h>

#include "common/archive/ArchiveEncoding.h"
#include "common/archive/ArchiveFile.h"
#include "common/archive/AtomicArchiveFile.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

namespace {

using Cause = CArchiveException::Cause;

// A folder that cannot be opened gives an empty set, the same as an empty folder. The set also
// keeps comparisons independent of the order readdir uses.
std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        ::closedir(d);
    }
    return names;
}

// The order written here is the order CommitReplacesTheTarget reads, and CreatesANewFile adds up
// the sizes, so a change here affects both.
void writeTask(CAtomicArchiveFile& file, const std::u16string& name) {
    CArchive ar(file, CArchive::store);
    archiveWriteString(ar, u"TSK");
    archiveWriteString(ar, name);
    ar << std::uint32_t(7);
    archiveWriteTime(ar, 1700000000);
    ar.Close();
}

class AtomicFile : public ::testing::Test {
protected:
    testenv::TempDir dir;
    // Built from dir, so it must stay declared after it.
    std::string target = dir / "Backup.tsk";
    std::vector<std::uint8_t> old = testenv::hexBytes("4F 00 4C 00 44 00 0A 00");
    void SetUp() override { testenv::writeBytes(target, old); }
};

TEST_F(AtomicFile, CommitReplacesTheTarget) {
    CAtomicArchiveFile file;
    ASSERT_EQ(file.open(platform::fromUtf8(target)), S_OK);
    writeTask(file, u"Backup");
    EXPECT_EQ(testenv::readBytes(target), old);  // nothing visible before the commit
    file.commit();
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"Backup.tsk"});

    CArchiveFile in;
    ASSERT_EQ(in.openRead(platform::fromUtf8(target)), S_OK);
    CArchive ar(in, CArchive::load);
    // The tail starts non-empty so that reading it as empty proves the read assigned it.
    std::u16string header, name, tail = u"x";
    std::uint32_t number = 0;
    std::int64_t time = 0;
    archiveReadString(archiveReadString(ar, header), name) >> number;
    archiveReadTime(ar, time);
    archiveReadString(ar, tail);  // a text at the very end reads as empty
    EXPECT_EQ(header, u"TSK");
    EXPECT_EQ(name, u"Backup");
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(time, 1700000000);
    EXPECT_EQ(tail, u"");
    // A text may be read at the end of the stream, but a time there throws.
    EXPECT_THROW(archiveReadTime(ar, time), CArchiveException);
}

TEST_F(AtomicFile, CreatesANewFile) {
    std::string fresh = dir / "New.tsk";
    CAtomicArchiveFile file;
    ASSERT_EQ(file.open(platform::fromUtf8(fresh)), S_OK);
    writeTask(file, u"New");
    file.commit();
    // "TSK" and "New" are three units plus a line feed, 8 bytes each; the number takes 4, and the
    // time takes 12 with its marker.
    EXPECT_EQ(testenv::readBytes(fresh).size(), 8u + 8u + 4u + 12u);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"Backup.tsk", "New.tsk"}));
}

TEST_F(AtomicFile, AnAbandonedWriteLeavesTheOldFile) {
    try {
        CAtomicArchiveFile file;
        ASSERT_EQ(file.open(platform::fromUtf8(target)), S_OK);
        // The texts come to 100 * 26 = 2600 bytes, far above this small buffer size, so data has
        // gone to the file before the exception. Unwinding then destroys ar before file, with no
        // commit.
        CArchive ar(file, CArchive::store, 16);
        for (int i = 0; i < 100; ++i) archiveWriteString(ar, u"half written");
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(testenv::readBytes(target), old);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"Backup.tsk"});
}

// The file-size limit makes the temp file's writes fail the way a full disk does.
TEST_F(AtomicFile, AFailedWriteIsNeverCommitted) {
    CAtomicArchiveFile file;
    ASSERT_EQ(file.open(platform::fromUtf8(target)), S_OK);
    // Neither check expects closed, so a call that fails to throw shows up as a mismatch.
    Cause writeCause = Cause::closed, commitCause = Cause::closed;
    {
        struct rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default SIGXFSZ ends the process; ignored, it lets the write return an error instead.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Only the soft limit drops, so the saved value can be put back without privileges. The 64
        // KiB block is sixteen times this limit.
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        std::vector<std::uint8_t> block(64 * 1024, 0x41);
        CArchive ar(file, CArchive::store);
        try {
            ar.Write(block.data(), block.size());
            ar.Close();
        } catch (const CArchiveException& e) {
            writeCause = e.cause();
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
    // A caller that ignores the failure still cannot commit the torn file.
    try {
        file.commit();
    } catch (const CArchiveException& e) {
        commitCause = e.cause();
        EXPECT_NE(e.osError(), 0u);
    }
    EXPECT_EQ(writeCause, Cause::writeFailed);
    EXPECT_EQ(commitCause, Cause::writeFailed);
    EXPECT_EQ(testenv::readBytes(target), old);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"Backup.tsk"});
}

TEST_F(AtomicFile, AFailedRenameRemovesTheTempFile) {
    std::string folder = dir / "Busy.tsk";
    // A folder stands at the target's name, and rename cannot put a file over it. Opening and
    // writing still succeed, which leaves the commit as the step that fails.
    testenv::makeDirs(folder + "/inside");
    CAtomicArchiveFile file;
    ASSERT_EQ(file.open(platform::fromUtf8(folder)), S_OK);
    writeTask(file, u"Busy");
    try {
        file.commit();
        FAIL() << "renamed a file over a folder";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.cause(), Cause::writeFailed);
        EXPECT_NE(e.osError(), 0u);
    }
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"Backup.tsk", "Busy.tsk"}));
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"inside"});
}

TEST_F(AtomicFile, OpenInAMissingFolderFails) {
    CAtomicArchiveFile file;
    // Opening reports the failure through its result, while writing to the unopened file throws.
    EXPECT_EQ(file.open(platform::fromUtf8(dir / "gone/Backup.tsk")), static_cast<HRESULT>(0x80070003u));
    EXPECT_FALSE(file.isOpen());
    std::uint8_t b = 0;
    EXPECT_THROW(file.write(&b, 1), CArchiveException);
}

} // namespace
