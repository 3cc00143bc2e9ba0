/*
 * Runs CFolderAccess against real folders in a temp directory of each test's own, checking both
 * the returned HRESULT and what is left on disk. Paths are built as UTF-8 and turned into UTF-16
 * by u() on the way in, while the results are looked up separately through stat and the testenv
 * helpers. Inside a test the calls build on one another: later ones need the folders that earlier
 * ones made, moved or removed, so their order matters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "common/ResultCodes.h"
#include "common/records/SyncItem.h"
#include "fileaccess/FolderAccess.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using platform::fromUtf8;

namespace {

std::u16string u(const std::string& s) { return fromUtf8(s); }

// A failed stat counts as no folder, and stat follows links, so a link to a folder gives true.
bool isDir(const std::string& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TEST(FolderAccessCreate, CreateAndCreatePathCodes) {
    testenv::TempDir dir;
    testenv::writeText(dir / "file", "x");
    testenv::makeDirs(dir / "a");
    CFolderAccess fa;
    // The calls run while the array is being filled, top to bottom, so "create existing folder"
    // meets the folder made by the row above it. Reordering rows can change the results.
    struct Case {
        const char* what;
        HRESULT got;
        HRESULT expected;
    } cases[] = {
        {"create new", fa.create(u(dir / "new")), S_OK},
        {"create existing folder", fa.create(u(dir / "new")), S_OK},
        {"create over a file", fa.create(u(dir / "file")), E_ALREADY_EXISTS},
        {"create without parent", fa.create(u(dir / "x/y")), E_PATH_NOT_FOUND},
        {"createPath nested", fa.createPath(u(dir / "a/b/c/")), S_OK},
        {"createPath existing", fa.createPath(u(dir / "a/b/c")), S_OK},
        {"createPath root", fa.createPath(u"/"), S_OK},
        {"createPath through a file", fa.createPath(u(dir / "file/sub")), E_FAIL},
        {"createPath over a file", fa.createPath(u(dir / "file")), E_FAIL},
        {"createPath empty", fa.createPath(u""), E_FAIL},
        {"createPath relative", fa.createPath(u"plain-name"), E_FAIL},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_TRUE(isDir(dir / "a/b/c"));
    // The three refused calls on or through "file" must leave its content alone.
    EXPECT_EQ(testenv::readText(dir / "file"), "x");
    // Starts at -1, which is neither answer, so the 1 below must have been written by the call.
    int exists = -1;
    EXPECT_EQ(fa.isFolderExist(u(dir / "a/b"), exists), S_OK);
    EXPECT_EQ(exists, 1);
    // A plain file is no error here: the HRESULT says the question was answered, and exists says 0
    // because only folders count.
    EXPECT_EQ(fa.isExist(u(dir / "file"), exists), S_OK);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(fa.isFolderExist(u(dir / "missing"), exists), S_OK);
    EXPECT_EQ(exists, 0);
}

TEST(FolderAccessShell, CopyAndMovePlaceTheSourceInsideTheTarget) {
    testenv::TempDir dir;
    testenv::makeDirs(dir / "src/sub");
    testenv::writeText(dir / "src/sub/f", "f");
    CFolderAccess fa;
    // Neither t1 nor made exists yet, so the copy has to create the whole target path before
    // placing src inside it.
    ASSERT_EQ(fa.copy(u(dir / "src"), u(dir / "t1/made")), S_OK);
    EXPECT_EQ(testenv::readText(dir / "t1/made/src/sub/f"), "f");
    // The trailing slash must not lose the folder's name: the result is t2/src, not the bare
    // content in t2.
    ASSERT_EQ(fa.move(u(dir / "src/"), u(dir / "t2")), S_OK);
    EXPECT_EQ(testenv::readText(dir / "t2/src/sub/f"), "f");
    EXPECT_FALSE(testenv::exists(dir / "src"));

    testenv::writeText(dir / "file", "x");
    EXPECT_EQ(fa.copy(u(dir / "missing"), u(dir / "t3")), E_FAIL);
    EXPECT_EQ(fa.copy(u(dir / "file"), u(dir / "t3")), E_FAIL);
    EXPECT_EQ(fa.copy(u(dir / "t1"), u""), E_FAIL);
    EXPECT_EQ(fa.copy(u(dir / "t1"), u(dir / "file/under")), E_FAIL);   // createPath's failure
    // Copying a folder into itself is refused by the shell stand-in: 0x87300000 | 87.
    EXPECT_EQ(fa.copy(u(dir / "t1"), u(dir / "t1/made")), folderShellOpFailed(87));
    // The refusal has to come before anything is written into the target.
    EXPECT_FALSE(testenv::exists(dir / "t1/made/t1"));
}

TEST(FolderAccessShell, DeleteTreeForGoodOrToTheTrash) {
    testenv::ScopedHome home;
    testenv::TempDir dir;
    testenv::makeDirs(dir / "gone/sub");
    testenv::writeText(dir / "gone/sub/ro", "r");
    ::chmod((dir / "gone/sub/ro").c_str(), 0444);
    testenv::makeDirs(dir / "binned/sub");
    testenv::writeText(dir / "binned/sub/f", "b");
    CFolderAccess fa;
    // The second argument picks the way: 1 removes the tree for good, even with a file of mode
    // 0444 in it, and 0 moves it to the trash.
    EXPECT_EQ(fa.deleteFolder(u(dir / "gone"), 1), S_OK);
    EXPECT_FALSE(testenv::exists(dir / "gone"));
    EXPECT_EQ(fa.deleteFolder(u(dir / "binned"), 0), S_OK);
    EXPECT_FALSE(testenv::exists(dir / "binned"));
    EXPECT_EQ(testenv::readText(home.dataHome() + "/Trash/files/binned/sub/f"), "b");
    EXPECT_TRUE(testenv::exists(home.dataHome() + "/Trash/info/binned.trashinfo"));
    // The folder went to the trash above, so a missing folder is a failure, not a silent success.
    EXPECT_EQ(fa.deleteFolder(u(dir / "binned"), 1), E_FAIL);
}

TEST(FolderAccessOps, RemoveOneFolderSizeAttributesAndTimes) {
    testenv::TempDir dir;
    testenv::makeDirs(dir / "full/sub");
    testenv::writeText(dir / "full/a", "1234");
    testenv::writeText(dir / "full/sub/b", "12");
    testenv::makeDirs(dir / "ro");
    CFolderAccess fa;
    // Without the second argument only an empty folder goes. "full" must survive this, since the
    // size check below still counts its files.
    EXPECT_EQ(fa.deleteFolder(u(dir / "full")), makeHResult(0x80070091u));
    // "ro" is empty, so the attribute alone blocks the delete; setting the attributes to 0 lifts
    // it.
    ASSERT_EQ(fa.setAttributes(u(dir / "ro"), FILE_ATTRIBUTE_READONLY), S_OK);
    EXPECT_EQ(fa.deleteFolder(u(dir / "ro")), E_ACCESSDENIED);
    ASSERT_EQ(fa.setAttributes(u(dir / "ro"), 0), S_OK);
    EXPECT_EQ(fa.deleteFolder(u(dir / "ro")), S_OK);

    std::uint64_t size = 0;
    ASSERT_EQ(fa.getSize(u(dir / "full"), size), S_OK);
    // 4 bytes in full/a plus 2 in full/sub/b: sub-folders are counted too.
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(fa.getSize(u(dir / "full/a"), size), E_FAIL);

    std::uint32_t a = 0;
    ASSERT_EQ(fa.getAttributes(u(dir / "full"), a), S_OK);
    EXPECT_EQ(a, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(fa.getAttributes(u(dir / "missing"), a), E_FILE_NOT_FOUND);
    // The failure overwrites the output with all bits set, so the directory value from the call
    // before does not linger.
    EXPECT_EQ(a, 0xFFFFFFFFu);

    KVFILETIME t;
    EXPECT_EQ(fa.getCreateTime(u(dir / "full"), t), S_OK);
    EXPECT_GT(t.ticks(), kFileTimeDefaultTicks);
    EXPECT_EQ(fa.getCreateTime(u(dir / "full/a"), t), E_FAIL);
    EXPECT_EQ(fa.getLastAccessTime(u(dir / "full"), t), S_OK);
    EXPECT_EQ(fa.getLastWriteTime(u(dir / "full/a"), t), S_OK);   // no folder check here
}
