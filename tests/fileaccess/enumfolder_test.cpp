/*
 * Checks how CFolderAccess lists a folder into a tree of _DUVA_FILE_ITEM records, each with a full
 * path, a path relative to a base folder and its children. The tests build real trees in a
 * temporary folder, list them and compare the flattened result with what was created. The records
 * are raw pointers that the caller hands back through destoryList, also after a listing that
 * failed or was cancelled. Hooks on opendir and readdir bring about errors and cancels at a chosen
 * folder or entry.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ResultCodes.h"
#include "fileaccess/FolderAccess.h"
#include "platform/fs/LibcHooks.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using platform::fromUtf8;
using platform::toUtf8;

namespace {

std::u16string u(const std::string& s) { return fromUtf8(s); }

// The listing flattened: relative path -> kind, with a folder's children after it.
void flatten(const FileItemList& items, std::map<std::string, int>& out) {
    // The map sorts by path, so the order in which the file system returns entries does not
    // matter. The items must not be null, so this cannot run on a list after releaseItem has left
    // a hole in it.
    for (const _DUVA_FILE_ITEM* item : items) {
        out[toUtf8(item->relativePath.str())] = item->kind;
        flatten(item->children, out);
    }
}

// root/a.txt, root/empty/, root/nested/b.txt, root/nested/deeper/c.txt,
// root/link-folder -> nested, root/link-file -> a.txt, root/dangling -> nowhere
void makeTree(const std::string& root) {
    // The link targets are relative and resolved from root itself, so the tree works wherever the
    // temporary folder lies.
    testenv::makeDirs(root + "/empty");
    testenv::makeDirs(root + "/nested/deeper");
    testenv::writeText(root + "/a.txt", "a");
    testenv::writeText(root + "/nested/b.txt", "bb");
    testenv::writeText(root + "/nested/deeper/c.txt", "ccc");
    ::symlink("nested", (root + "/link-folder").c_str());
    ::symlink("a.txt", (root + "/link-file").c_str());
    ::symlink("nowhere", (root + "/dangling").c_str());
}

// Kind 1 is a folder, 0 a file. A link to a file and a link that leads nowhere both count as
// files, while link-folder must be absent.
const std::map<std::string, int> kExpected = {
    {"a.txt", 0},         {"empty", 1},          {"nested", 1},    {"nested/b.txt", 0},
    {"nested/deeper", 1}, {"nested/deeper/c.txt", 0}, {"link-file", 0}, {"dangling", 0},
};

} // namespace

TEST(EnumFolder, ListsTheTreeAsRecordsAndLeavesLinkedFoldersOut) {
    testenv::TempDir dir;
    std::string root = dir / "root";
    makeTree(root);
    CFolderAccess fa;
    FileItemList items;
    // The second path is the base that relative paths are measured from. Here it equals the root,
    // so a top-level entry's relative path is just its name.
    ASSERT_EQ(fa.enumFolder(u(root), u(root), items), S_OK);
    std::map<std::string, int> got;
    flatten(items, got);
    EXPECT_EQ(got, kExpected);

    for (const _DUVA_FILE_ITEM* item : items) {
        EXPECT_EQ(item->fullPath, u(root + "/") + item->name);
        EXPECT_EQ(item->relativePath, item->name);
        EXPECT_EQ(item->time, defaultFileTime());   // times, attributes and sizes are not read
        EXPECT_EQ(item->attributes, 0u);
        // a.txt holds one byte, so a size of 0 shows that the listing did not ask for it.
        EXPECT_EQ(item->size, 0u);
        if (item->name == u"empty") {
            EXPECT_TRUE(item->children.empty());
        }
        if (item->name == u"nested") {
            ASSERT_EQ(item->children.size(), 2u);
            for (const _DUVA_FILE_ITEM* child : item->children)
                EXPECT_EQ(child->fullPath, u(root + "/nested/") + child->name);
        }
    }
    EXPECT_EQ(fa.destoryList(items), S_OK);
    EXPECT_TRUE(items.empty());
}

TEST(EnumFolder, RootAndBaseSpellingsGiveTheSamePaths) {
    testenv::TempDir dir;
    std::string root = dir / "root";
    makeTree(root);
    CFolderAccess fa;
    // A trailing slash on either path must not lead to a doubled or a leading slash. With a base
    // above the root, the paths carry the part between them: root/nested/b.txt becomes
    // nested/b.txt.
    struct Case {
        std::string root, base, prefix;
    } cases[] = {
        {root + "/", root, ""},
        {root, root + "/", ""},
        {root + "/nested", root, "nested/"},   // a base that holds the root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root + " | " + c.base);
        FileItemList items;
        ASSERT_EQ(fa.enumFolder(u(c.root), u(c.base), items), S_OK);
        std::map<std::string, int> got;
        flatten(items, got);
        // On an empty listing the loops below would check nothing and pass.
        ASSERT_FALSE(got.empty());
        // rfind from position 0 can match only at the start, so 0 means "begins with". The empty
        // prefix of the first two cases matches everything; there the check for "//" matters.
        for (auto& [rel, kind] : got) EXPECT_EQ(rel.rfind(c.prefix, 0), 0u) << rel;
        for (const _DUVA_FILE_ITEM* item : items) EXPECT_EQ(item->fullPath.find(u"//"), std::u16string::npos);
        fa.destoryList(items);
    }
}

TEST(EnumFolder, BadArgumentsAndMissingRoots) {
    testenv::TempDir dir;
    testenv::makeDirs(dir / "root/empty");
    CFolderAccess fa;
    FileItemList items;
    EXPECT_EQ(fa.enumFolder(u"", u(dir.path()), items), E_FAIL);
    EXPECT_EQ(fa.enumFolder(u(dir / "root"), u(dir / "other"), items), E_FAIL);   // base must hold the root
    // A missing root is an error, whereas an existing empty one below is a success with no
    // records.
    EXPECT_EQ(fa.enumFolder(u(dir / "missing"), u(dir / "missing"), items), E_PATH_NOT_FOUND);
    EXPECT_EQ(fa.enumFolder(u(dir / "root/empty"), u(dir / "root/empty"), items), S_OK);
    EXPECT_TRUE(items.empty());
}

TEST(EnumFolder, PathsLongerThan260CharactersAreListed) {
    testenv::TempDir dir;
    std::string deep = dir / "root";
    std::string part(60, 'x');
    // Each round adds a slash, 60 letters and a digit, 62 characters, so five rounds give 310 on
    // top of the root. Each single name has 61, well within the usual limit of 255.
    for (int i = 0; i < 5; ++i) deep += "/" + part + std::to_string(i);
    testenv::makeDirs(deep);
    testenv::writeText(deep + "/leaf.txt", "x");
    ASSERT_GT(deep.size(), 300u);
    CFolderAccess fa;
    FileItemList items;
    ASSERT_EQ(fa.enumFolder(u(dir / "root"), u(dir / "root"), items), S_OK);
    std::map<std::string, int> got;
    flatten(items, got);
    // Five nested folders and the file in the last one.
    EXPECT_EQ(got.size(), 6u);
    // Cutting off the root and its slash leaves the relative path that the record should carry.
    EXPECT_EQ(got.count(deep.substr((dir / "root/").size()) + "/leaf.txt"), 1u);
    fa.destoryList(items);
}

// A sub-folder that cannot be listed must not turn into a short list that looks complete:
// the other side would delete what seemed missing.
TEST(EnumFolder, ASubFolderThatCannotBeListedFailsTheWholeListing) {
    testenv::TempDir dir;
    std::string root = dir / "root";
    makeTree(root);
    // The error of the folder that failed must reach the outermost call, even from two levels down
    // as with /nested/deeper.
    struct Case {
        std::string folder;
        int err;
        HRESULT expected;
    } cases[] = {
        {"/empty", EACCES, E_ACCESSDENIED},
        {"/nested/deeper", EIO, hresultFromWin32(win32::ERROR_INVALID_FUNCTION)},
        {"/nested", EMFILE, hresultFromWin32(win32::ERROR_TOO_MANY_OPEN_FILES)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        libchooks::Scope hooks;
        // Returns the errno that opendir should fail with, or 0 to let it go on. Only the end of
        // the path is compared, so "/nested" does not also stop "/nested/deeper". Unlike a folder
        // without permissions, this works for root too.
        libchooks::opendirFault = [&](const char* p) { return libchooks::endsWith(p, c.folder) ? c.err : 0; };
        CFolderAccess fa;
        FileItemList items;
        EXPECT_EQ(fa.enumFolder(u(root), u(root), items), c.expected);
        fa.destoryList(items);   // whatever was listed is freed (LeakSanitizer checks at exit)
    }
}

// The user stops while a chosen entry is being read: every level gives up at its next pass
// and the outermost call returns 1223, the records so far kept for destoryList.
TEST(EnumFolder, CancelAtAnyDepthGives1223) {
    testenv::TempDir dir;
    std::string root = dir / "root";
    testenv::makeDirs(root + "/d1/d2/d3");
    testenv::writeText(root + "/top.txt", "x");
    testenv::writeText(root + "/d1/one.txt", "x");
    testenv::writeText(root + "/d1/d2/two.txt", "x");
    testenv::writeText(root + "/d1/d2/d3/three.txt", "x");
    // The tree is a chain with one file per level, so each case stops the walk one level deeper
    // than the one before.
    struct Case {
        const char* chosen;   // the entry being read when the user stops
        const char* folder;   // the folder it lies in, relative ("" for the root)
    } cases[] = {{"top.txt", ""}, {"one.txt", "d1"}, {"two.txt", "d1/d2"}, {"three.txt", "d1/d2/d3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        CFolderAccess fa;
        libchooks::Scope hooks;
        std::string name = c.chosen;
        // The cancel is made from inside the read, so it falls at the same point on each run
        // without a second thread. File names are unique in this tree, so the bare name is enough
        // to find the moment.
        libchooks::onReaddir = [&](const char* n) {
            if (name == n) fa.cancelEnum();
        };
        FileItemList items;
        EXPECT_EQ(fa.enumFolder(u(root), u(root), items), S_CANCELLED_LISTING);
        std::map<std::string, int> got;
        flatten(items, got);
        std::string folder = c.folder;
        if (folder.empty()) {
            // No record is expected even if d1 was read before top.txt, so a level must not add
            // records while it is still reading names.
            EXPECT_TRUE(items.empty());
        } else {
            // The folder's record is there, with nothing below it: its level stopped first.
            EXPECT_EQ(got.count(folder), 1u);
            // For two.txt, d1/d2 is present but neither d1/d2/two.txt nor d1/d2/d3 may be.
            for (auto& [rel, kind] : got) EXPECT_NE(rel.rfind(folder + "/", 0), 0u) << rel;
        }
        fa.destoryList(items);
    }
    // A cancel left over from before is seen at once; resetCancel clears it.
    CFolderAccess fa;
    // The flag outlives the call it was meant for. A caller that uses the object again must call
    // resetCancel first, unlike CFileAccess::copy, where an earlier cancel does not count.
    fa.cancelEnum();
    FileItemList items;
    EXPECT_EQ(fa.enumFolder(u(root), u(root), items), S_CANCELLED_LISTING);
    EXPECT_TRUE(items.empty());
    fa.resetCancel();
    EXPECT_EQ(fa.enumFolder(u(root), u(root), items), S_OK);
    fa.destoryList(items);
}

TEST(EnumFolder, ReleaseItemFreesOneRecordAndDestoryListSkipsTheHole) {
    testenv::TempDir dir;
    makeTree(dir / "root");
    CFolderAccess fa;
    FileItemList items;
    ASSERT_EQ(fa.enumFolder(u(dir / "root"), u(dir / "root"), items), S_OK);
    auto nested = std::find_if(items.begin(), items.end(), [](auto* i) { return i->name == u"nested"; });
    ASSERT_NE(nested, items.end());
    // The pointer is passed by reference through the iterator, so the slot in the list itself
    // becomes null. The list keeps its length, and destoryList later has to step over the gap.
    EXPECT_EQ(fa.releaseItem(*nested), S_OK);
    EXPECT_EQ(*nested, nullptr);
    _DUVA_FILE_ITEM* none = nullptr;
    // Releasing a null pointer succeeds and does nothing.
    EXPECT_EQ(fa.releaseItem(none), S_OK);
    EXPECT_EQ(fa.destoryList(items), S_OK);
    EXPECT_TRUE(items.empty());
}

// A folder's records hold its path once between them, and each its name once for its two
// paths and its name.
TEST(EnumFolder, RecordsShareTheirFoldersPathAndHoldTheirNameOnce) {
    testenv::TempDir dir;
    std::string root = dir / "root";
    makeTree(root);
    CFolderAccess fa;
    FileItemList items;
    ASSERT_EQ(fa.enumFolderWithInfo(u(root), u(root), items), S_OK);
    const _DUVA_FILE_ITEM* nested = nullptr;
    for (const _DUVA_FILE_ITEM* item : items) {
        // sharesWith asks for more than equal text: both strings must use the same storage.
        // Separate copies of the name would pass an equality check but fail here.
        EXPECT_TRUE(item->fullPath.ownPart().sharesWith(item->name));
        EXPECT_TRUE(item->relativePath.ownPart().sharesWith(item->name));
        // The first record serves as the reference for the whole folder.
        EXPECT_TRUE(item->fullPath.folderPart().sharesWith(items.front()->fullPath.folderPart()));
        if (item->name == u"nested") nested = item;
    }
    ASSERT_NE(nested, nullptr);
    // Ensures that front and back below are two different records.
    ASSERT_EQ(nested->children.size(), 2u);
    const _DUVA_FILE_ITEM* first = nested->children.front();
    const _DUVA_FILE_ITEM* second = nested->children.back();
    EXPECT_TRUE(first->fullPath.folderPart().sharesWith(second->fullPath.folderPart()));
    EXPECT_TRUE(first->relativePath.folderPart().sharesWith(second->relativePath.folderPart()));
    // The folder part ends with its slash, so folder part and own part joined give the whole path.
    EXPECT_EQ(first->relativePath.folderPart(), u"nested/");
    EXPECT_TRUE(first->name.sharesWith(first->fullPath.ownPart()));
    EXPECT_EQ(fa.destoryList(items), S_OK);
}
