/*
 * Runs the tree operations (copy, move, delete, size) on small real trees and inspects the result
 * on disk. Most cases start from `makeTree`, whose read-only file, empty folder and link to a
 * folder outside are the entries a careless walk gets wrong. Results are read back through plain
 * file calls and `linkText`, so a fault in the module does not hide itself. Two cases need more
 * set-up: one swaps a folder through a libc hook during the walk, the other needs a second file
 * system.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "LibcHooks.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Tree.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using namespace platform;
using namespace platform::fs;

namespace {

std::u16string u(const std::string& s) { return fromUtf8(s); }

std::string linkText(const std::string& p) {
    char buf[256] = {};
    ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
    // readlink adds no terminating zero, so the string is built from the returned length. A failed
    // call gives an empty string, which cannot equal a real target.
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

// src/a.txt, src/sub/b.txt (read-only), src/sub/deep/ (empty), src/link -> ../outside
void makeTree(const testenv::TempDir& dir) {
    // The link text is relative to src, so it leads to the `outside` folder made here. Its `keep`
    // file shows later whether a walk went through the link.
    testenv::makeDirs(dir / "src/sub/deep");
    testenv::makeDirs(dir / "outside");
    testenv::writeText(dir / "outside/keep", "k");
    testenv::writeText(dir / "src/a.txt", "aaaa");
    testenv::writeText(dir / "src/sub/b.txt", "bb");
    ::chmod((dir / "src/sub/b.txt").c_str(), 0444);
    ::symlink("../outside", (dir / "src/link").c_str());
}

} // namespace

TEST(Tree, CopyMakesTheSameTreeAndMergesIntoAnExistingOne) {
    testenv::TempDir dir;
    makeTree(dir);
    ASSERT_EQ(setAttributes(u(dir / "src/sub"), kAttrSystem), S_OK);
    testenv::makeDirs(dir / "dst/sub");
    testenv::writeText(dir / "dst/a.txt", "old");
    testenv::writeText(dir / "dst/other", "stays");
    // dst/sub exists already, yet it must take over the system attribute of src/sub, while
    // dst/other, which has no counterpart in the source, must survive.
    ASSERT_EQ(copyTree(u(dir / "src"), u(dir / "dst")), S_OK);
    EXPECT_EQ(testenv::readText(dir / "dst/a.txt"), "aaaa");
    EXPECT_EQ(testenv::readText(dir / "dst/sub/b.txt"), "bb");
    EXPECT_EQ(testenv::readText(dir / "dst/other"), "stays");
    EXPECT_TRUE(isFolder(u(dir / "dst/sub/deep")));
    EXPECT_EQ(linkText(dir / "dst/link"), "../outside");
    std::uint32_t a = 0;
    ASSERT_EQ(getAttributes(u(dir / "dst/sub"), a), S_OK);
    EXPECT_EQ(a, kAttrDirectory | kAttrSystem);
    // Copying again meets the read-only copy of b.txt and stops there.
    EXPECT_EQ(copyTree(u(dir / "src"), u(dir / "dst")), E_ACCESSDENIED);
}

TEST(Tree, RefusesATargetInsideTheSource) {
    testenv::TempDir dir;
    makeTree(dir);
    // Copying into its own subfolder would keep feeding the walk with what it has just made, so
    // the target is refused before anything is created.
    EXPECT_EQ(copyTree(u(dir / "src"), u(dir / "src/sub/copy")), E_INVALIDARG);
    EXPECT_EQ(moveTree(u(dir / "src"), u(dir / "src/sub/copy")), E_INVALIDARG);
    EXPECT_FALSE(testenv::exists(dir / "src/sub/copy"));
    // A sibling whose name starts the same is not inside.
    EXPECT_EQ(copyTree(u(dir / "src"), u(dir / "src2")), S_OK);
}

TEST(Tree, DeleteRemovesReadOnlyEntriesAndNeverFollowsLinks) {
    testenv::TempDir dir;
    makeTree(dir);
    // A read-only folder normally bars the removal of its entries, so deleting has to get past
    // this attribute as well as the read-only b.txt inside.
    ASSERT_EQ(setAttributes(u(dir / "src/sub"), kAttrReadOnly), S_OK);
    ASSERT_EQ(deleteTree(u(dir / "src/")), S_OK);
    EXPECT_FALSE(testenv::exists(dir / "src"));
    EXPECT_EQ(testenv::readText(dir / "outside/keep"), "k");
    EXPECT_EQ(deleteTree(u(dir / "src")), makeHResult(0x80070002u));
}

// A folder swapped for a link while the tree is removed: the walk goes by descriptors, so the
// link's target is never entered or emptied; what could not be removed is reported.
TEST(Tree, DeleteNeverEntersAFolderSwappedForALinkMidWay) {
    testenv::TempDir dir;
    testenv::makeDirs(dir / "victim");
    testenv::writeText(dir / "victim/precious", "p");
    // It has the same name as tree/b/y on purpose: a walk that removed "y" through the path after
    // the swap would hit this file.
    testenv::writeText(dir / "victim/y", "victim y");
    testenv::makeDirs(dir / "tree/a");
    testenv::makeDirs(dir / "tree/b");
    testenv::writeText(dir / "tree/a/x", "x");
    testenv::writeText(dir / "tree/b/y", "y");
    libchooks::Scope hooks;
    bool swapped = false;
    // As the walk starts reading "b", "b" becomes a link to the victim.
    libchooks::opendirFault = [&](const char* path) {
        if (!swapped && libchooks::endsWith(path, "/tree/b")) {
            // Set before the rename, so a later opendir of the same path does not swap again. The
            // real folder goes to b.moved, outside the tree being deleted.
            swapped = true;
            ::rename((dir / "tree/b").c_str(), (dir / "b.moved").c_str());
            ::symlink((dir / "victim").c_str(), (dir / "tree/b").c_str());
        }
        return 0;
    };
    EXPECT_EQ(deleteTree(u(dir / "tree")), E_ACCESSDENIED);
    libchooks::opendirFault = nullptr;
    EXPECT_TRUE(swapped);
    EXPECT_EQ(testenv::readText(dir / "victim/precious"), "p");
    EXPECT_EQ(testenv::readText(dir / "victim/y"), "victim y");
    // The failure at b must not keep its sibling from being removed, in whichever order the folder
    // lists them.
    EXPECT_FALSE(testenv::exists(dir / "tree/a"));
    EXPECT_TRUE(testenv::exists(dir / "tree/b"));   // the link, left
}

TEST(Tree, MoveRenamesOrMergesAndSizeAddsFiles) {
    testenv::TempDir dir;
    makeTree(dir);
    std::uint64_t size = 0;
    ASSERT_EQ(folderSize(u(dir / "src"), size), S_OK);
    // a.txt has 4 bytes and b.txt 2, which makes 6; entering the link would add the byte of
    // outside/keep.
    EXPECT_EQ(size, 6u);   // the link to a folder is not entered
    // Nothing exists at `moved` yet, so the tree takes that name. The next move finds a folder
    // there and has to merge, down into the `sub` that both sides have.
    ASSERT_EQ(moveTree(u(dir / "src"), u(dir / "moved")), S_OK);
    EXPECT_FALSE(testenv::exists(dir / "src"));
    EXPECT_EQ(testenv::readText(dir / "moved/sub/b.txt"), "bb");

    testenv::makeDirs(dir / "again/sub");
    testenv::writeText(dir / "again/sub/new.txt", "n");
    ASSERT_EQ(moveTree(u(dir / "again"), u(dir / "moved")), S_OK);
    EXPECT_EQ(testenv::readText(dir / "moved/sub/new.txt"), "n");
    EXPECT_EQ(testenv::readText(dir / "moved/sub/b.txt"), "bb");
    EXPECT_FALSE(testenv::exists(dir / "again"));
}

TEST(Tree, MoveAcrossFileSystemsCopiesThenDeletes) {
    struct stat a{}, b{};
    testenv::TempDir dir;
    if (::stat("/dev/shm", &a) != 0 || ::stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    makeTree(dir);
    // Changed after `dir` was made, so that `dir` stays on the first file system and `far` is
    // created on the second. A plain rename cannot cross between them.
    testenv::ScopedEnv env({{"TMPDIR", std::string("/dev/shm")}});
    testenv::TempDir far;
    ASSERT_EQ(moveTree(u(dir / "src"), u(far / "src")), S_OK);
    EXPECT_FALSE(testenv::exists(dir / "src"));
    EXPECT_EQ(testenv::readText(far / "src/sub/b.txt"), "bb");
    // The link is copied as text: `far` has no `outside` folder, so following it there would fail.
    EXPECT_EQ(linkText(far / "src/link"), "../outside");
}

// Each folder a tree copy makes has its source's mode (its owner is always let in, to fill it);
// one there already keeps its own.
TEST(Tree, CopyMakesFoldersWithTheirSourcesModes) {
    // With a mask of 0, the modes read back are those the copy asked for. Under a mask of 022,
    // 0775 would come out as 0755 and look like a fault of the copy. The old mask is put back at
    // the end because it belongs to the whole process.
    const mode_t savedMask = ::umask(0);
    testenv::TempDir dir;
    struct Folder {
        std::string rel;
        // `mode` is set on the source and `made` is expected on the copy: the same bits with 0700
        // added, so 0640 becomes 0740 and 0755 stays as it is.
        mode_t mode, made;
    };
    const std::vector<Folder> folders = {{"src/a", 0600, 0700}, {"src/b", 0640, 0740}, {"src/c", 0700, 0700},
                                         {"src/d", 0755, 0755}, {"src/e", 0775, 0775}, {"src/e/f", 0700, 0700},
                                         {"src/c/g", 0755, 0755}};
    for (const Folder& f : folders) testenv::makeDirs(dir / f.rel);
    // Parents precede their children in the list, so going backwards sets src/e/f before src/e,
    // and no parent's new mode can block the way to a child.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) ASSERT_EQ(::chmod((dir / it->rel).c_str(), it->mode), 0);
    testenv::makeDirs(dir / "dst/d");
    ASSERT_EQ(::chmod((dir / "dst/d").c_str(), 0711), 0);
    ASSERT_EQ(copyTree(u(dir / "src"), u(dir / "dst")), S_OK);
    for (const Folder& f : folders) {
        if (f.rel == "src/d") continue;
        struct stat st{};
        // substr(3) drops "src", so src/e/f is looked up as dst/e/f.
        ASSERT_EQ(::stat((dir / ("dst" + f.rel.substr(3))).c_str(), &st), 0) << f.rel;
        EXPECT_EQ(st.st_mode & 07777, f.made) << f.rel;
    }
    struct stat kept{};
    ASSERT_EQ(::stat((dir / "dst/d").c_str(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 07777, 0711u);
    ::umask(savedMask);
}
