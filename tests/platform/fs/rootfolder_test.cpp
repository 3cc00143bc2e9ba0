// Operations below a root folder: a link, or anything else than a folder, on the way is refused
// at the moment the operation acts, by openat2 and by the walk used where the kernel lacks it;
// the last name is acted on as each operation's rule says, outside the root nothing changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "LibcHooks.h"
#include "platform/error/Win32Error.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/Copy.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Listing.h"
#include "platform/fs/RootFolder.h"
#include "platform/fs/Tree.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using namespace platform;
using namespace platform::fs;

namespace {

std::u16string u(const std::string& s) { return fromUtf8(s); }

// root/d/src (a file), root/file, root/ln -> outside, root/lf -> outside/f, root/up -> ..
struct Sandbox {
    // Must stay the first member: root and outside are initialised from it in declaration order,
    // and it is destroyed after folder.
    testenv::TempDir dir;
    std::string root = dir / "root";
    std::string outside = dir / "outside";
    RootFolder folder;

    // Everything is laid out before the root is opened. A failed open is reported with EXPECT,
    // because ASSERT returns from the function and cannot be used in a constructor.
    Sandbox() {
        testenv::makeDirs(root + "/d");
        testenv::makeDirs(outside + "/sub");
        testenv::writeText(outside + "/f", "outside f");
        testenv::writeText(outside + "/sub/g", "outside g");
        testenv::writeText(root + "/d/src", "source");
        testenv::writeText(root + "/file", "a file");
        ::symlink(outside.c_str(), (root + "/ln").c_str());
        ::symlink((outside + "/f").c_str(), (root + "/lf").c_str());
        ::symlink("..", (root + "/up").c_str());
        EXPECT_EQ(RootFolder::open(u(root), folder), S_OK);
    }
};

// One row of the table: op gets an open root and its result must equal expected. A null after
// means that nothing more is checked below the root.
struct Case {
    const char* what;
    std::function<HRESULT(const RootFolder&)> op;
    HRESULT expected;
    // What must hold below the root afterwards (the outside is checked for every case).
    std::function<void(const Sandbox&)> after;
};

// The two codes tell where a lookup stopped: a missing folder on the way (nope/x) gives the path
// code, a missing last name in a folder that exists (d/nope) gives the file code.
const HRESULT kNoPath = hresultFromWin32(win32::ERROR_PATH_NOT_FOUND);
const HRESULT kNoFile = hresultFromWin32(win32::ERROR_FILE_NOT_FOUND);

// Built once and shared by the openat2 run and the walk run, so both are held to the same results.
// The operations capture nothing and take the root as an argument, which lets each run use a new
// sandbox.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"a folder below a link", [](const RootFolder& r) { return createFolder(r, u"ln/new"); }, E_ACCESSDENIED, nullptr},
        {"a path through a link", [](const RootFolder& r) { return createPath(r, u"ln/a/b"); }, E_ACCESSDENIED, nullptr},
        {"a path through the parent link", [](const RootFolder& r) { return createPath(r, u"up/outside/x"); },
         E_ACCESSDENIED, nullptr},
        {"a path below a file", [](const RootFolder& r) { return createPath(r, u"file/x"); }, E_ACCESSDENIED, nullptr},
        {"a path made", [](const RootFolder& r) { return createPath(r, u"d/x/y"); }, S_OK,
         [](const Sandbox& s) { EXPECT_TRUE(testenv::exists(s.root + "/d/x/y")); }},
        {"a name that climbs", [](const RootFolder& r) { return createFolder(r, u"../escape"); }, E_ACCESSDENIED, nullptr},
        {"removing through a link", [](const RootFolder& r) { return removeFile(r, u"ln/f"); }, E_ACCESSDENIED, nullptr},
        {"removing a linked file removes the link",
         [](const RootFolder& r) { return removeFile(r, u"lf"); }, S_OK,
         [](const Sandbox& s) { EXPECT_FALSE(testenv::exists(s.root + "/lf")); }},
        {"removing a folder as a file", [](const RootFolder& r) { return removeFile(r, u"d"); }, E_ACCESSDENIED, nullptr},
        {"a link where a folder was listed", [](const RootFolder& r) { return removeFolder(r, u"ln"); }, E_ACCESSDENIED,
         [](const Sandbox& s) { EXPECT_TRUE(testenv::exists(s.root + "/ln")); }},
        {"a missing folder on the way", [](const RootFolder& r) { return removeFile(r, u"nope/x"); }, kNoPath, nullptr},
        {"a missing file", [](const RootFolder& r) { return removeFile(r, u"d/nope"); }, kNoFile, nullptr},
        {"attributes of a link's target", [](const RootFolder& r) { return setAttributes(r, u"lf", kAttrReadOnly); },
         E_ACCESSDENIED, nullptr},
        {"a linked file is read through",
         [](const RootFolder& r) {
             UniqueFd fd;
             HRESULT hr = openFile(r, u"lf", true, false, OpenDisposition::OpenExisting, fd);
             char buf[16] = {};
             // "outside f" is 9 bytes. The zeroed 16-byte buffer leaves a terminator after them,
             // so it can be compared as a string.
             if (SUCCEEDED(hr) && ::read(fd.get(), buf, 9) != 9) hr = E_FAIL;
             return SUCCEEDED(hr) && std::string(buf) == "outside f" ? S_OK : E_FAIL;
         },
         S_OK, nullptr},
        {"a linked file is never written through",
         [](const RootFolder& r) {
             UniqueFd fd;
             // The same link that could be read above: with write access asked for, the open must
             // fail and not follow it to outside/f.
             return openFile(r, u"lf", false, true, OpenDisposition::OpenExisting, fd);
         },
         E_ACCESSDENIED, nullptr},
        {"reading through a linked folder",
         [](const RootFolder& r) {
             UniqueFd fd;
             return openFile(r, u"ln/f", true, false, OpenDisposition::OpenExisting, fd);
         },
         E_ACCESSDENIED, nullptr},
        {"a copy onto a linked file replaces the link",
         [](const RootFolder& r) { return copyFile(r, u"d/src", r, u"lf", CopyOptions{}); }, S_OK,
         [](const Sandbox& s) { EXPECT_EQ(testenv::treeText(s.root + "/lf"), testenv::treeText(s.root + "/d/src")); }},
        {"a copy into a linked folder", [](const RootFolder& r) { return copyFile(r, u"d/src", r, u"ln/f", CopyOptions{}); },
         E_ACCESSDENIED, nullptr},
        {"a copy from a linked folder", [](const RootFolder& r) { return copyFile(r, u"ln/f", r, u"d/got", CopyOptions{}); },
         E_ACCESSDENIED, [](const Sandbox& s) { EXPECT_FALSE(testenv::exists(s.root + "/d/got")); }},
        {"a move into a linked folder", [](const RootFolder& r) { return moveFile(r, u"d/src", u"ln/moved", false); },
         E_ACCESSDENIED, [](const Sandbox& s) { EXPECT_TRUE(testenv::exists(s.root + "/d/src")); }},
        {"a time through a link", [](const RootFolder& r) { return setLastWriteTime(r, u"ln/f", 0); }, E_ACCESSDENIED,
         nullptr},
        {"listing a linked folder",
         [](const RootFolder& r) {
             std::vector<DirEntryInfo> entries;
             return listFolderInfo(r, u"ln", entries);
         },
         E_ACCESSDENIED, nullptr},
        {"deleting a linked folder removes the link", [](const RootFolder& r) { return deleteTree(r, u"ln"); }, S_OK,
         [](const Sandbox& s) { EXPECT_FALSE(testenv::exists(s.root + "/ln")); }},
        {"deleting below a link", [](const RootFolder& r) { return deleteTree(r, u"ln/sub"); }, E_ACCESSDENIED, nullptr},
        {"a relative path too long for any tree",
         [](const RootFolder& r) {
             std::u16string rel;
             // Builds a/a/a... with two names more than kMaxFolderDepth. The slash goes before
             // each name but the first, so the path stays relative and is refused for its length
             // alone.
             for (std::size_t i = 0; i < kMaxFolderDepth + 2; ++i) rel += i ? u"/a" : u"a";
             return createPath(r, rel);
         },
         hresultFromWin32(win32::ERROR_FILENAME_EXCED_RANGE), nullptr},
    };
    return all;
}

void runCases() {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        // A new sandbox for each row, since some operations remove links or make folders that a
        // later row relies on finding, or not finding.
        Sandbox s;
        // Taken before the operation and compared after it, so a change outside is caught even
        // when the operation returned the expected code.
        const std::string outsideBefore = testenv::treeText(s.outside);
        EXPECT_EQ(c.op(s.folder), c.expected);
        EXPECT_EQ(testenv::treeText(s.outside), outsideBefore);
        // "../escape" would land beside root and outside, where the comparison of the outside tree
        // does not look, so it has a check of its own.
        EXPECT_FALSE(testenv::exists(s.dir / "escape"));
        if (c.after) c.after(s);
    }
}

} // namespace

TEST(RootFolder, NoOperationReachesOutsideThroughALink) {
    libchooks::Scope hooks;
    runCases();
}

// The same table where the kernel has no openat2: one O_NOFOLLOW step per name.
TEST(RootFolder, TheWalkWithoutOpenat2RefusesTheSame) {
    libchooks::Scope hooks;
    // Set after the scope is opened and before any sandbox exists, so opening the root runs under
    // the same setting as the operations.
    libchooks::noOpenat2 = true;
    runCases();
}

// A folder swapped for a link after the root was opened: the next operation sees the link.
TEST(RootFolder, ASwapIsSeenWhenTheOperationActs) {
    Sandbox s;
    testenv::writeText(s.root + "/d/a.txt", "mine");
    // The root is already open at this point. The real folder moves to d.real with its a.txt, and
    // d becomes a link to outside, where a file of the same name waits. A removal that trusted the
    // earlier layout would delete that one.
    ASSERT_EQ(::rename((s.root + "/d").c_str(), (s.root + "/d.real").c_str()), 0);
    ASSERT_EQ(::symlink(s.outside.c_str(), (s.root + "/d").c_str()), 0);
    testenv::writeText(s.outside + "/a.txt", "victim");
    EXPECT_EQ(removeFile(s.folder, u"d/a.txt"), E_ACCESSDENIED);
    EXPECT_EQ(testenv::readText(s.outside + "/a.txt"), "victim");
}

// Chains longer than any path: every step below the root through descriptors, by openat2 in
// parts and by the walk, and deleted again without running out of descriptors.
TEST(RootFolder, AChainLongerThanAnyPathIsReachedAndRemovedWithFewDescriptors) {
    // Both ways of reaching a folder get the whole round, each with a new directory and its own
    // hook scope.
    for (bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "walk" : "openat2");
        libchooks::Scope hooks;
        libchooks::noOpenat2 = walk;
        testenv::TempDir dir;
        RootFolder root;
        ASSERT_EQ(RootFolder::open(u(dir.path()), root), S_OK);
        // The joined path is 5 + 799 * 6 = 4,799 bytes, more than the 4,096 of Linux's PATH_MAX,
        // so no single system call can take it whole.
        constexpr std::size_t kLevels = 800;   // 800 levels of "level/": 4,800 bytes
        std::u16string rel;
        for (std::size_t i = 0; i < kLevels; ++i) rel += i ? u"/level" : u"level";
        ASSERT_EQ(createPath(root, rel), S_OK);
        // Made by a separate call, so the 800 levels just created have to be walked again from the
        // root to reach the parent.
        ASSERT_EQ(createFolder(root, rel + u"/last"), S_OK);
        FileInfo info;
        ASSERT_EQ(getInfo(root, rel + u"/last", info), S_OK);
        EXPECT_EQ(info.type, EntryType::Folder);
        // With no more descriptors than a small process may hold, the whole chain goes.
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
        rlimit tight = old;
        // Only the soft limit goes down, which lets the process raise it again without privileges.
        // With 801 nested folders and 256 descriptors, a removal that kept one open for each level
        // would fail.
        tight.rlim_cur = 256;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        // The result is kept and checked after the old limit is back, so a failure cannot leave
        // the rest of the test program with 256 descriptors.
        const HRESULT removed = deleteTree(root, u"level");
        ::setrlimit(RLIMIT_NOFILE, &old);
        EXPECT_EQ(removed, S_OK);
        // Looking at the topmost folder is enough, as a folder can't be gone while it still holds
        // the levels below it.
        EXPECT_FALSE(testenv::exists(dir / "level"));
    }
}
