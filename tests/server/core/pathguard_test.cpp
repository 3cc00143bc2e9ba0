// The one rule for paths a client names: resolved as realpath resolves them, compared by whole
// components and exactly with roots resolved the same way.
#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include "server/core/PathGuard.h"
#include "server/core/ServerFixture.h"
#include "support/TestEnv.h"

using namespace servertest;

namespace {

class Guard : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::makeDirs(box / "share/sub");
        testenv::writeText(box / "share/sub/file.txt", "in");
        testenv::makeDirs(box / "Share");
        testenv::makeDirs(box / "shareX");
        testenv::makeDirs(box / "outside");
        ASSERT_EQ(::symlink((box / "outside").c_str(), (box / "share/escape").c_str()), 0);
        ASSERT_EQ(::symlink((box / "share/sub").c_str(), (box / "share/alias").c_str()), 0);
        ASSERT_EQ(::symlink((box / "nowhere").c_str(), (box / "share/dangling").c_str()), 0);
        ASSERT_EQ(::symlink((box / "share").c_str(), (box / "linkedshare").c_str()), 0);
        ASSERT_EQ(::symlink("sub", (box / "share/relative").c_str()), 0);
        ASSERT_EQ(::symlink("alias", (box / "share/chain").c_str()), 0);
        ASSERT_EQ(::symlink("../outside", (box / "share/up").c_str()), 0);
        ASSERT_EQ(::symlink("loop", (box / "share/loop").c_str()), 0);
    }
    HRESULT guard(const std::string& path, PathUse use, std::string* resolved = nullptr,
                  std::vector<std::string> roots = {}) {
        if (roots.empty()) roots = {box / "share"};
        std::vector<std::u16string> r;
        for (const auto& s : roots) r.push_back(u16(s));
        std::u16string out;
        HRESULT hr = guardPath(u16(path), r, use, out);
        if (resolved) *resolved = u8(out);
        return hr;
    }
    testenv::TempDir box;
};

} // namespace

TEST_F(Guard, PathsInsideAreResolved) {
    struct Case {
        std::string path, resolved;
    } cases[] = {
        {"share/sub/file.txt", "share/sub/file.txt"},
        {"share/sub/new.txt", "share/sub/new.txt"},
        {"share/sub/newdir/new.txt", "share/sub/newdir/new.txt"},
        {"share//sub/./file.txt", "share/sub/file.txt"},
        {"share/sub/../sub/file.txt", "share/sub/file.txt"},
        {"share/alias/file.txt", "share/sub/file.txt"},
        {"share/", "share"},
        {"linkedshare/sub", "share/sub"},
        {"share/relative/file.txt", "share/sub/file.txt"},   // a link relative to its folder
        {"share/chain/new.txt", "share/sub/new.txt"},        // a link to a link
        {"share/alias/..", "share"},                         // ".." of where the link led
        {"share/up/../share/sub", "share/sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string resolved;
        EXPECT_EQ(guard(box / c.path, PathUse::Read, &resolved), S_OK);
        EXPECT_EQ(resolved, box / c.resolved);
    }
}

TEST_F(Guard, EverythingElseIsRefused) {
    const std::string cases[] = {
        box / "share/../outside/x",           // escapes by ".."
        box / "share/./sub/../../outside/x",  // the same, dressed up
        box / "share/escape/x",               // a link out of the share
        box / "share/escape",
        box / "Share/x",                      // another folder whose name differs in case only
        box / "shareX/f",                     // a name that merely begins like the share
        box / "share/dangling",               // a link that leads nowhere we could check
        box / "share/dangling/x",
        box / "share/sub/file.txt/x",         // a file on the way
        box / "share/sub/new/../../../outside",
        box / "share/up/x",                   // a relative link out of the share
        box / "share/loop",                   // a link to itself
        box / "share/loop/x",
        box / "share/sub/file.txt/..",
        "share/sub/file.txt",                 // relative
        "",
        std::string("/") + std::string(1, '\0') + "x",
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        std::string resolved = "unchanged";
        EXPECT_EQ(guard(path, PathUse::Read, &resolved), E_ACCESSDENIED);
        EXPECT_EQ(resolved, "");
    }
}

TEST_F(Guard, WritesNeedAPathStrictlyBelowARoot) {
    EXPECT_EQ(guard(box / "share", PathUse::Read), S_OK);
    EXPECT_EQ(guard(box / "share", PathUse::Write), E_ACCESSDENIED);
    EXPECT_EQ(guard(box / "share/", PathUse::Write), E_ACCESSDENIED);
    EXPECT_EQ(guard(box / "linkedshare", PathUse::Write), E_ACCESSDENIED);
    EXPECT_EQ(guard(box / "share/sub", PathUse::Write), S_OK);
}

TEST_F(Guard, RootsAreResolvedToo) {
    std::string resolved;
    EXPECT_EQ(guard(box / "share/sub/file.txt", PathUse::Read, &resolved, {box / "linkedshare"}), S_OK);
    EXPECT_EQ(resolved, box / "share/sub/file.txt");
    // A root that cannot be resolved counts for nothing.
    EXPECT_EQ(guard(box / "share/sub", PathUse::Read, nullptr, {"relative/root", box / "gone/../share"}), E_ACCESSDENIED);
}

TEST_F(Guard, TheGuardGivesItsRootAndThePathBelowIt) {
    GuardedPath g;
    ASSERT_EQ(guardPath(u16(box / "share/alias/file.txt"), {u16(box / "linkedshare")}, PathUse::Read, g), S_OK);
    EXPECT_EQ(u8(g.root), box / "share");
    EXPECT_EQ(u8(g.relative), "sub/file.txt");
    // The root that holds the path most closely.
    ASSERT_EQ(guardPath(u16(box / "share/sub/x"), {u16(box / "share"), u16(box / "share/sub")}, PathUse::Write, g), S_OK);
    EXPECT_EQ(u8(g.root), box / "share/sub");
    EXPECT_EQ(u8(g.relative), "x");
    ASSERT_EQ(guardPath(u16(box / "share"), {u16(box / "share")}, PathUse::Read, g), S_OK);
    EXPECT_EQ(g.relative, u"");
    EXPECT_EQ(u8(g.full()), box / "share");
}

TEST_F(Guard, ParentIsOpenedBelowTheRootWithoutFollowingLinks) {
    GuardedPath g;
    ASSERT_EQ(guardPath(u16(box / "share/sub/file.txt"), {u16(box / "share")}, PathUse::Read, g), S_OK);
    platform::UniqueFd folder;
    std::u16string name;
    ASSERT_EQ(openGuardedParent(g, folder, name), S_OK);
    EXPECT_EQ(name, u"file.txt");
    platform::UniqueFd file(::openat(folder.get(), "file.txt", O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(file.valid());

    // The folder on the way swapped for a link after the check: nothing is opened through it.
    ASSERT_EQ(::rename((box / "share/sub").c_str(), (box / "share/sub.away").c_str()), 0);
    ASSERT_EQ(::symlink((box / "outside").c_str(), (box / "share/sub").c_str()), 0);
    testenv::writeText(box / "outside/file.txt", "outside");
    EXPECT_EQ(openGuardedParent(g, folder, name), E_ACCESSDENIED);
    ASSERT_EQ(::unlink((box / "share/sub").c_str()), 0);
    EXPECT_EQ(openGuardedParent(g, folder, name), hresultFromWin32(3));
    // The root itself has no folder to open below it.
    g.relative.clear();
    EXPECT_EQ(openGuardedParent(g, folder, name), E_ACCESSDENIED);
}

TEST_F(Guard, PathsTheFileSystemCouldNotTakeAreRefusedAtOnce) {
    const HRESULT tooLong = hresultFromWin32(win32::ERROR_FILENAME_EXCED_RANGE);
    // `bytes` bytes in all: the share, then names of up to 200 bytes.
    auto ofLength = [&](std::size_t bytes, std::size_t longest = 200) {
        std::string p = box / "share";
        while (p.size() + 1 < bytes) p += "/" + std::string(std::min(longest, bytes - p.size() - 1), 'a');
        return p;
    };
    std::string names = box / "share";
    for (int i = 0; i < 20000; ++i) names += "/a";
    std::u16string wide = u16(box / "share/");
    while (wide.size() < 2100) wide += std::u16string(100, u'\u00e4') + u"/";   // two bytes each in UTF-8
    struct Case {
        const char* name;
        std::u16string path;
        HRESULT result;
    } cases[] = {
        {"PATH_MAX - 1 bytes", u16(ofLength(PATH_MAX - 1)), S_OK},
        {"PATH_MAX bytes", u16(ofLength(PATH_MAX)), tooLong},
        {"20,000 names", u16(names), tooLong},
        {"a mebibyte of one-letter names", u16(ofLength(1u << 20, 1)), tooLong},
        {"twice as many bytes as units", wide, tooLong},
        {"a name of NAME_MAX bytes", u16(box / "share/sub/" + std::string(NAME_MAX, 'n')), S_OK},
        {"a name of NAME_MAX + 1 bytes", u16(box / "share/sub/" + std::string(NAME_MAX + 1, 'n')), tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string resolved;
        EXPECT_EQ(guardPath(c.path, {u16(box / "share")}, PathUse::Read, resolved), c.result);
    }
}

TEST_F(Guard, AFolderTreeAsDeepAsAPathMayBeIsResolved) {
    // Folders made one below the other by descriptor: about as deep as a path may name.
    std::string path = box / "share";
    platform::UniqueFd at(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(at.valid());
    while (path.size() + 2 + 16 < PATH_MAX) {
        ASSERT_EQ(::mkdirat(at.get(), "d", 0700), 0);
        at.reset(::openat(at.get(), "d", O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(at.valid());
        path += "/d";
    }
    std::string resolved;
    EXPECT_EQ(guard(path, PathUse::Write, &resolved), S_OK);
    EXPECT_EQ(resolved, path);
    // Through a link to the share from outside it, the same folders.
    const std::string linked = box / "linkedshare" + path.substr((box / "share").size());
    EXPECT_EQ(guard(linked, PathUse::Write, &resolved), S_OK);
    EXPECT_EQ(resolved, path);
    // Taken down from the top, one level at a time: a walk by full paths would cost long.
    platform::UniqueFd share(::open((box / "share").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    while (::renameat(share.get(), "d/d", share.get(), "next") == 0) {
        ASSERT_EQ(::unlinkat(share.get(), "d", AT_REMOVEDIR), 0);
        ASSERT_EQ(::renameat(share.get(), "next", share.get(), "d"), 0);
    }
    EXPECT_EQ(::unlinkat(share.get(), "d", AT_REMOVEDIR), 0);
}
