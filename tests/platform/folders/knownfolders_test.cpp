/*
 * Checks where per-user data, the program and runtime files are placed, and how folder trees are
 * made. The environment is set for each case, so the results do not depend on the account running
 * the tests.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/folders/KnownFolders.h"
#include "support/TestEnv.h"

using namespace platform;

TEST(KnownFolders, LocalAppDataFollowsXdgThenHome) {
    testenv::TempDir dir;
    {
        testenv::ScopedEnv env({{"XDG_DATA_HOME", dir / "data"}, {"HOME", dir.path()}});
        EXPECT_EQ(localAppDataFolder(), dir / "data");
    }
    {
        testenv::ScopedEnv env({{"XDG_DATA_HOME", std::nullopt}, {"HOME", dir.path()}});
        EXPECT_EQ(localAppDataFolder(), dir / ".local/share");
    }
    {
        // A relative XDG value is ignored, as the base-directory rules say.
        testenv::ScopedEnv env({{"XDG_DATA_HOME", "rel/data"}, {"HOME", dir.path()}});
        EXPECT_EQ(localAppDataFolder(), dir / ".local/share");
    }
    EXPECT_EQ(localAppDataFolderFor("/home/ann"), "/home/ann/.local/share");
    // Without an absolute home there is no folder to name, and the result is empty.
    EXPECT_EQ(localAppDataFolderFor("relative"), "");
}

TEST(KnownFolders, ProgramFolderIsWhereTheTestRuns) {
    std::string self = testenv::selfExe();
    EXPECT_EQ(programFolder(), self.substr(0, self.rfind('/')));
}

TEST(KnownFolders, CreateFolderTreeMakesAllParentsAndRefusesAFileInTheWay) {
    testenv::TempDir dir;
    EXPECT_EQ(createFolderTree(dir / "a/b/c", 0700), 0);
    struct stat st{};
    ASSERT_EQ(::stat((dir / "a/b/c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A tree that already exists is a success, so callers may repeat the call.
    EXPECT_EQ(createFolderTree(dir / "a/b/c", 0700), 0);
    testenv::writeText(dir / "file", "x");
    EXPECT_EQ(createFolderTree(dir / "file/sub", 0700), ENOTDIR);
    // A file as the last part is refused just like a file in the middle, not taken for an existing
    // folder.
    EXPECT_EQ(createFolderTree(dir / "file", 0700), ENOTDIR);
}

TEST(KnownFolders, RuntimeFolderIsPrivate) {
    testenv::TempDir dir;
    ::mkdir((dir / "run").c_str(), 0700);
    {
        testenv::ScopedEnv env({{"XDG_RUNTIME_DIR", dir / "run"}});
        EXPECT_EQ(runtimeFolder(), dir / "run");
    }
    {
        testenv::ScopedEnv env({{"XDG_RUNTIME_DIR", std::nullopt}});
        std::string rt = runtimeFolder();
        ASSERT_FALSE(rt.empty());
        struct stat st{};
        // `lstat` does not follow links, so a symbolic link to a folder would fail the next check.
        ASSERT_EQ(::lstat(rt.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // No permission bit may be set for group or others.
        EXPECT_EQ(st.st_mode & 077, 0u);
        EXPECT_EQ(st.st_uid, ::getuid());
    }
}
