// Shared-folder locks between connections: enclosing and enclosed paths conflict by whole
// components, two spellings of one folder are one folder, a failed lock holds none, and a
// connection's locks go with it. (Mail locks over a real mail store: mail_test.)
#include <gtest/gtest.h>

#include <unistd.h>

#include "server/core/ServerFixture.h"

using namespace servertest;

namespace {

class Locks : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"share/A", "Data", "Data2", "X"}) testenv::makeDirs(box / f);
        ASSERT_EQ(::symlink((box / "share").c_str(), (box / "alias").c_str()), 0);
        server.configure({box / "share", box / "Data", box / "Data2", box / "X"}, {guidOf(1)});
        server.start();
        first = server.accepted();
        second = server.accepted("PC2");
    }
    std::int32_t lock(Client& c, const std::string& path, std::uint8_t type = PKG_LOCK_SHARE_FOLDER_REQUEST) {
        Reply r = c.request(type, stringPayload(path));
        if (r.type == PKG_LOCK_SHARE_FOLDER_REPLY) return 0;
        return r.code();
    }
    std::int32_t unlock(Client& c, std::uint8_t type = PKG_UNLOCK_SHARE_FOLDER_REQUEST) {
        Reply r = c.request(type, stringPayload("ignored"));
        return r.type == PKG_UNLOCK_SHARE_FOLDER_REPLY ? 0 : r.code();
    }

    testenv::TempDir box;
    ServerHarness server;
    std::unique_ptr<Client> first, second;
    const std::int32_t locked = static_cast<std::int32_t>(E_NET_LOCKED);
};

} // namespace

TEST_F(Locks, EnclosingAndEnclosedPathsConflictUntilTheLockMoves) {
    ASSERT_EQ(lock(*first, box / "share"), 0);
    EXPECT_EQ(lock(*second, box / "share/A"), locked);
    EXPECT_EQ(lock(*second, box / "share"), locked);
    // The first moves its lock: the share is free again.
    ASSERT_EQ(lock(*first, box / "X"), 0);
    EXPECT_EQ(lock(*second, box / "share/A"), 0);
    EXPECT_EQ(lock(*first, box / "share"), locked);
}

TEST_F(Locks, FoldersCompareByWholeComponents) {
    ASSERT_EQ(lock(*first, box / "Data"), 0);
    EXPECT_EQ(lock(*second, box / "Data2"), 0);
}

TEST_F(Locks, TwoSpellingsOfOneFolderAreOneFolder) {
    ASSERT_EQ(lock(*first, box / "share/A"), 0);
    EXPECT_EQ(lock(*second, box / "share/"), locked);
    EXPECT_EQ(lock(*second, box / "alias"), locked);
    EXPECT_EQ(lock(*second, box / "share/./A/../A"), locked);
}

TEST_F(Locks, FailedLockHoldsNone) {
    ASSERT_EQ(lock(*first, box / "Data"), 0);
    ASSERT_EQ(lock(*second, box / "share"), 0);
    EXPECT_EQ(lock(*first, box / "share/A"), locked);
    EXPECT_EQ(lock(*second, box / "Data"), 0);
    // A path outside the shares is refused, and takes the lock held before with it.
    ASSERT_EQ(lock(*first, box / "X"), 0);
    EXPECT_EQ(lock(*first, box / "share/../outside"), static_cast<std::int32_t>(E_ACCESSDENIED));
    EXPECT_EQ(lock(*second, box / "X"), 0);
}

TEST_F(Locks, UnlockAndDisconnectFree) {
    ASSERT_EQ(lock(*first, box / "share"), 0);
    ASSERT_EQ(unlock(*first), 0);
    ASSERT_EQ(lock(*second, box / "share"), 0);
    second->close();
    ASSERT_TRUE(server.waitForConnections(1));
    EXPECT_EQ(lock(*first, box / "share/A"), 0);
}

TEST_F(Locks, MailLocksAreRefusedWhileMailIsNotShared) {
    // Not even an empty path, which would lie around every mail folder.
    for (const char* path : {"", "Personal Folders\\Inbox"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(lock(*first, path, PKG_EMAIL_LOCK_SHARE_FOLDER_REQUEST), static_cast<std::int32_t>(E_ACCESSDENIED));
    }
    EXPECT_EQ(unlock(*first, PKG_EMAIL_UNLOCK_SHARE_FOLDER_REQUEST), 0);
}
