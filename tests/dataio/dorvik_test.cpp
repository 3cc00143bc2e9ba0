/*
 * Runs CDorvik on real folders in temporary trees and checks its results both in the returned
 * records and on disk. Listings are compared as record trees; the tests that copy, back up or make
 * items name the work folders first and then pass source and target records. For copies written
 * ahead, prepareCopies takes a plan of pointers to such records, copyItem uses up the pairs one at
 * a time, and dropPreparedCopies removes what is left. Read errors and changes in mid-copy come
 * from libchooks callbacks set inside a Scope, and killed runs from forked children.
 */
#include <atomic>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/ResultCodes.h"
#include "dataio/Dorvik.h"
#include "platform/fs/LibcHooks.h"
#include "platform/fs/RootFolder.h"
#include "platform/fs/TempFile.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using platform::fromUtf8;
using platform::toUtf8;

namespace {

std::u16string u(const std::string& s) { return fromUtf8(s); }

// Keeps the list's order, so comparing the result tests the sorting as well as the content.
std::vector<std::u16string> names(const SyncItemList& items) {
    std::vector<std::u16string> out;
    for (const auto& i : items) out.push_back(i.name);
    return out;
}

// Looks at one level only and compares names exactly. The pointer leads into the given list, so it
// holds only while that list lives unchanged; callers check for null before they use it.
const _DUVA_SYNC_ITEM* find(const SyncItemList& items, std::u16string_view name) {
    for (const auto& i : items)
        if (i.name == name) return &i;
    return nullptr;
}

// The name is what follows the last slash, so "/x/src.txt" gives "src.txt". Without a slash rfind
// returns npos, and npos + 1 wraps to 0, which takes the whole string. Attributes and time keep
// their defaults, so a test that needs them sets them afterwards.
_DUVA_SYNC_ITEM itemAt(const std::string& full, const std::string& rel, std::int32_t kind = 0, std::uint64_t size = 0) {
    _DUVA_SYNC_ITEM i;
    i.kind = kind;
    i.fullPath = u(full);
    i.relativePath = u(rel);
    i.name = u(full.substr(full.rfind('/') + 1));
    i.size = size;
    return i;
}

// A failed ASSERT in a helper returns from the helper alone: the test is marked as failed, but its
// next lines still run.
void setTime(const std::string& p, std::uint64_t ticks) {
    CFileAccess fa;
    ASSERT_EQ(fa.setLastWriteTime(u(p), KVFILETIME::fromTicks(ticks)), S_OK);
}

} // namespace

TEST(DorvikItemList, EachLevelInExactOrderWithTimesSizesAndAttributes) {
    testenv::TempDir dir;
    std::string root = dir / "root";
    testenv::makeDirs(root + "/C/empty");
    testenv::writeText(root + "/b.txt", "bb");
    testenv::writeText(root + "/A.txt", "a");
    testenv::writeText(root + "/.hidden", "hhh");
    testenv::writeText(root + "/C/z.txt", "z");
    testenv::writeText(root + "/C/Y.txt", "yyyy");
    ::chmod((root + "/C/Y.txt").c_str(), 0444);
    ::symlink("C", (root + "/link-folder").c_str());
    ::symlink("b.txt", (root + "/link-file").c_str());
    // The tick count is odd, so it is no whole number of seconds at 10,000,000 ticks each. The
    // equality check further down therefore also needs the part below a second to survive both the
    // write and the listing.
    setTime(root + "/b.txt", 0x01D9F00DDEADBEE7ull);

    CDorvik dorvik;
    SyncItemList items;
    ASSERT_EQ(dorvik.getItemList(u(root), items), S_OK);
    // A link to a folder is a record of its own, so the engine can leave its name alone.
    EXPECT_EQ(names(items),
              (std::vector<std::u16string>{u".hidden", u"A.txt", u"C", u"b.txt", u"link-file", u"link-folder"}));
    const _DUVA_SYNC_ITEM* c = find(items, u"C");
    ASSERT_NE(c, nullptr);
    // Names sort by code unit, with no folding of case: Y (0x59) comes before e (0x65) and z
    // (0x7A). Files and folders are mixed, not grouped, which is why the folder "empty" stands
    // between two files.
    EXPECT_EQ(names(c->children), (std::vector<std::u16string>{u"Y.txt", u"empty", u"z.txt"}));

    // The rows hold pointers into items, so the list must stay as it is until the loop ends.
    // Relative paths start at the listed root, as in C/Y.txt. The size of link-file is 2, the
    // length of "bb" in its target, and not 5, the length of the link text "b.txt".
    struct Case {
        const _DUVA_SYNC_ITEM* item;
        std::int32_t kind;
        std::u16string relative;
        std::uint32_t attributes;
        std::uint64_t size;
    } cases[] = {
        {find(items, u".hidden"), 0, u".hidden", FILE_ATTRIBUTE_HIDDEN, 3},
        {find(items, u"b.txt"), 0, u"b.txt", FILE_ATTRIBUTE_NORMAL, 2},
        {c, 1, u"C", FILE_ATTRIBUTE_DIRECTORY, 0},
        {find(c->children, u"Y.txt"), 0, u"C/Y.txt", FILE_ATTRIBUTE_READONLY, 4},
        {find(c->children, u"empty"), 1, u"C/empty", FILE_ATTRIBUTE_DIRECTORY, 0},
        {find(items, u"link-file"), 0, u"link-file", FILE_ATTRIBUTE_REPARSE_POINT, 2},
        {find(items, u"link-folder"), 1, u"link-folder", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, 0},
    };
    for (const Case& k : cases) {
        // Must come before the trace line, which already reads the name through the pointer.
        ASSERT_NE(k.item, nullptr);
        SCOPED_TRACE(toUtf8(k.item->name));
        EXPECT_EQ(k.item->kind, k.kind);
        EXPECT_EQ(k.item->relativePath, k.relative);
        EXPECT_EQ(k.item->fullPath, u(root + "/") + k.relative);
        EXPECT_EQ(k.item->attributes, k.attributes);
        EXPECT_EQ(k.item->size, k.size);
        // A folder's record carries defaultFileTime() and not the time on disk, and so does a link
        // to a folder.
        if (k.kind != 0) {
            EXPECT_EQ(k.item->time, defaultFileTime());
        }
    }
    EXPECT_EQ(find(items, u"b.txt")->time, KVFILETIME::fromTicks(0x01D9F00DDEADBEE7ull));
    EXPECT_EQ(find(items, u"link-file")->time, find(items, u"b.txt")->time);   // the target's
    EXPECT_TRUE(find(items, u"link-folder")->children.empty());                 // never entered
    EXPECT_TRUE(find(items, u"link-folder")->isFolderLink());
}

// A file's stored bits (system, archive) cost a look-up of their own: a run whose filter does
// not test them lists files without them, while folders keep theirs and a copy still carries
// them from the file itself.
TEST(DorvikItemList, FilesStoredBitsAreListedOnlyWhenNeeded) {
    testenv::ScopedHome home;
    testenv::TempDir dir;
    std::string root = dir / "root";
    testenv::makeDirs(root + "/F");
    testenv::makeDirs(dir / "other");
    for (const char* f : {"/s.txt", "/r.txt", "/.h", "/F/inner.txt"}) testenv::writeText(root + f, "x");
    CFileAccess files;
    CFolderAccess folders;
    ASSERT_EQ(files.setAttributes(u(root + "/s.txt"), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE), S_OK);
    ASSERT_EQ(files.setAttributes(u(root + "/r.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE), S_OK);
    ASSERT_EQ(files.setAttributes(u(root + "/.h"), FILE_ATTRIBUTE_SYSTEM), S_OK);
    ASSERT_EQ(files.setAttributes(u(root + "/F/inner.txt"), FILE_ATTRIBUTE_ARCHIVE), S_OK);
    ASSERT_EQ(folders.setAttributes(u(root + "/F"), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY), S_OK);

    // Without the stored bits a file keeps what its name and mode tell: .h stays hidden for its
    // dot, and r.txt falls from read-only plus archive to read-only. A file left with no bit at
    // all, such as s.txt, lists as NORMAL and not as 0. The row for F is the same in both columns.
    struct Expected {
        const char* rel;
        std::uint32_t whole, withoutStored;
    } expected[] = {
        {"s.txt", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_NORMAL},
        {"r.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_READONLY},
        {".h", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN},
        {"F", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY,
         FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY},
        {"F/inner.txt", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_NORMAL},
    };
    // A row such as "F/inner.txt" is looked up in the children of F under the rest of its name,
    // "inner.txt"; the prefix "F/" is 2 characters long. Only this one folder is handled, so a row
    // deeper down would need more here.
    const auto check = [&](const SyncItemList& items, bool needed) {
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.rel);
            std::string rel = e.rel;
            const SyncItemList* level = &items;
            if (rel.rfind("F/", 0) == 0) {
                ASSERT_NE(find(items, u"F"), nullptr);
                level = &find(items, u"F")->children;
                rel = rel.substr(2);
            }
            const _DUVA_SYNC_ITEM* item = find(*level, u(rel));
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->attributes, needed ? e.whole : e.withoutStored);
        }
    };
    CDorvik dorvik;
    // One CDorvik goes through all three rounds. The return to false shows that the setting can be
    // taken back and that a full listing in between leaves no stored bits behind for the next one.
    for (bool needed : {false, true, false}) {
        SCOPED_TRACE(needed ? "needed" : "not needed");
        dorvik.setFileAttributesNeeded(needed);
        SyncItemList one, first, second;
        ASSERT_EQ(dorvik.getItemList(u(root), one), S_OK);
        check(one, needed);
        // Starts as a failure, so the S_OK below must have been written by the call. getItemLists
        // reports on the second list through this parameter, apart from its return value, and both
        // have to be checked before the lists are used.
        HRESULT secondResult = E_FAIL;
        ASSERT_EQ(dorvik.getItemLists(u(root), first, u(root), second, secondResult), S_OK);
        ASSERT_EQ(secondResult, S_OK);
        check(first, needed);
        check(second, needed);
    }

    // Listed without them, a copy still gives the target the file's own bits.
    dorvik.setFileAttributesNeeded(false);
    SyncItemList items;
    ASSERT_EQ(dorvik.getItemList(u(root), items), S_OK);
    dorvik.setWorkFolders({u(root), u(dir / "other")});
    _DUVA_SYNC_ITEM target = itemAt(dir / "other/s.txt", "s.txt");
    ASSERT_EQ(dorvik.copyItem(*find(items, u"s.txt"), target, 0), S_OK);
    // The listed record of s.txt says NORMAL, so the system and archive bits read back here can't
    // have come from the record.
    std::uint32_t copied = 0;
    ASSERT_EQ(files.getAttributes(u(dir / "other/s.txt"), copied), S_OK);
    EXPECT_EQ(copied, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
}

// A listing that could not read everything must fail, never come back short.
TEST(DorvikItemList, AnEntryThatCannotBeReadFailsTheWholeListing) {
    testenv::TempDir dir;
    std::string root = dir / "root";
    testenv::makeDirs(root + "/sub/deeper");
    testenv::writeText(root + "/top.txt", "x");
    testenv::writeText(root + "/sub/deeper/leaf.txt", "x");
    // Each arm sets a callback that returns the errno to fail with, or 0 to let the call through.
    // The rows set different hooks, which is why they hold a function that does the setting. The
    // failing entries lie one or two folders below the root's own entries, so the error has to
    // travel up to the caller.
    struct Case {
        const char* what;
        std::function<void()> arm;
        HRESULT expected;
    } cases[] = {
        {"a file's time and size", [] { libchooks::statxFault = [](const char* p) { return libchooks::endsWith(p, "/leaf.txt") ? EIO : 0; }; },
         hresultFromWin32(win32::ERROR_INVALID_FUNCTION)},
        {"a folder's attributes", [] { libchooks::statxFault = [](const char* p) { return libchooks::endsWith(p, "/deeper") ? EACCES : 0; }; },
         E_ACCESSDENIED},
        {"a sub-folder's entries", [] { libchooks::opendirFault = [](const char* p) { return libchooks::endsWith(p, "/deeper") ? EACCES : 0; }; },
         E_ACCESSDENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        libchooks::Scope hooks;
        // Armed only after the Scope has begun, and before the listing that is meant to meet the
        // fault.
        c.arm();
        CDorvik dorvik;
        SyncItemList items;
        EXPECT_EQ(dorvik.getItemList(u(root), items), c.expected);
        // top.txt can be read in all three cases, so an empty list shows that entries already read
        // are not handed out along with the error.
        EXPECT_TRUE(items.empty());
    }
}

TEST(DorvikItemList, ADanglingLinkListsAsAnEmptyFileWithTheLinksOwnTime) {
    testenv::TempDir dir;
    std::string root = dir / "root";
    testenv::makeDirs(root);
    ASSERT_EQ(::symlink("nowhere", (root + "/ghost").c_str()), 0);
    struct stat st {};
    ASSERT_EQ(::lstat((root + "/ghost").c_str(), &st), 0);
    // Builds the expected time from the link itself, since lstat does not follow it. Seconds count
    // 10,000,000 ticks and nanoseconds are divided by 100 with the rest cut off: 1.5 seconds after
    // the Unix epoch adds 15,000,000 ticks.
    const std::uint64_t linkTicks = kFileTimeUnixEpoch + static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 10000000ull +
                                    static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
    CDorvik dorvik;
    SyncItemList items;
    ASSERT_EQ(dorvik.getItemList(u(root), items), S_OK);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().kind, 0);
    EXPECT_EQ(items.front().size, 0u);
    EXPECT_NE(items.front().attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(items.front().time, KVFILETIME::fromTicks(linkTicks));
}

TEST(DorvikItemList, AFileThatVanishesWhileListedFailsTheListing) {
    testenv::TempDir dir;
    std::string root = dir / "root";
    testenv::makeDirs(root + "/sub");
    testenv::writeText(root + "/gone.txt", "x");
    testenv::writeText(root + "/sub/kept.txt", "x");
    libchooks::Scope hooks;
    // The file stays on disk, so reading the folder still returns its name while the look-up of
    // its data says it is gone. That is the state a delete between the two steps would leave. The
    // listing must not skip the entry, and it answers with E_FAIL here, not with a code for a
    // missing file.
    libchooks::statxFault = [](const char* p) { return libchooks::endsWith(p, "/gone.txt") ? ENOENT : 0; };
    CDorvik dorvik;
    SyncItemList items;
    EXPECT_EQ(dorvik.getItemList(u(root), items), E_FAIL);
    EXPECT_TRUE(items.empty());
}

TEST(DorvikItemList, CancelDuringTheConversionGives1223AtEveryDepth) {
    testenv::TempDir dir;
    std::string root = dir / "root";
    testenv::makeDirs(root + "/d1/d2/d3");
    for (const char* f : {"/a.txt", "/d1/b.txt", "/d1/d2/c.txt", "/d1/d2/d3/e.txt"}) testenv::writeText(root + f, "x");
    for (const char* chosen : {"/d1", "/d1/d2", "/d1/d2/d3"}) {
        SCOPED_TRACE(chosen);
        CDorvik dorvik;
        libchooks::Scope hooks;
        std::string tail = chosen;
        // The stop arrives while the folder's attributes are read: its children are next.
        libchooks::statxFault = [&](const char* p) {
            // Matching the end of the path picks out one folder: "/d1" fits the path of d1 but not
            // that of d1/d2. Each round thus cancels one level deeper. Returning 0 lets the
            // look-up itself succeed, so the result comes from the cancel and not from a read
            // error.
            if (libchooks::endsWith(p, tail)) dorvik.cancelEnum();
            return 0;
        };
        SyncItemList items;
        EXPECT_EQ(dorvik.getItemList(u(root), items), S_CANCELLED_LISTING);
        // Left in place, the hook would cancel the second listing too. It also holds tail by
        // reference, and tail is destroyed before hooks at the end of the round.
        libchooks::statxFault = nullptr;
        // The next listing starts afresh.
        items.clear();
        EXPECT_EQ(dorvik.getItemList(u(root), items), S_OK);
        // The root holds a.txt and d1; the deeper files count in their own folders' children.
        EXPECT_EQ(items.size(), 2u);
    }
}

TEST(DorvikItemList, MissingFolder) {
    testenv::TempDir dir;
    CDorvik dorvik;
    SyncItemList items;
    EXPECT_EQ(dorvik.getItemList(u(dir / "missing"), items), E_PATH_NOT_FOUND);
}

TEST(DorvikSubFolders, SortedRecordsWithFlagsAndIconNames) {
    testenv::ScopedHome home;
    std::string h = home.home();
    testenv::makeDirs(home.configHome());
    // Names $HOME/Documents as the user's documents folder, which goes with the folder-documents
    // icon expected below. The other folders get the plain icon.
    testenv::writeText(home.configHome() + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    testenv::makeDirs(h + "/Documents");
    testenv::makeDirs(h + "/deep/inner");
    testenv::makeDirs(h + "/plain");
    testenv::writeText(h + "/plain/file", "x");
    testenv::writeText(h + "/file.txt", "x");
    ::symlink("deep", (h + "/link").c_str());

    CDorvik dorvik;
    FolderItemList folders;
    ASSERT_EQ(dorvik.getSubFolders(u(h), folders), S_OK);
    // The flag tells whether a folder holds folders, not whether it holds anything: plain has a
    // file in it and gives 0, deep has inner and gives 1. The file file.txt and the link to a
    // folder have no row, because neither may be returned.
    struct Expected {
        std::u16string name;
        std::int32_t hasSub;
        std::u16string icon;
    };
    std::vector<Expected> expected = {
        {u".config", 0, u"folder"},   // ScopedHome's own folders come too
        {u"Documents", 0, u"folder-documents"},
        {u"deep", 1, u"folder"},
        {u"plain", 0, u"folder"},
        {u"run", 0, u"folder"},
    };
    // Must stop the test on a mismatch, as the loop below moves the iterator once per expected row
    // without checking for the end.
    ASSERT_EQ(folders.size(), expected.size());
    auto it = folders.begin();
    for (const Expected& e : expected) {
        SCOPED_TRACE(toUtf8(e.name));
        EXPECT_EQ(it->name, e.name);
        EXPECT_EQ(it->hasSubFolders, e.hasSub);
        EXPECT_EQ(it->icon.iconFile, e.icon);
        EXPECT_EQ(it->icon.iconIndex, 0);
        EXPECT_EQ(it->folderKind, FOLDER_KIND_NOT_MAIL);
        EXPECT_TRUE(it->children.empty());
        ++it;
    }
    FolderItemList none;
    EXPECT_EQ(dorvik.getSubFolders(u(h + "/missing"), none), E_PATH_NOT_FOUND);
    EXPECT_EQ(dorvik.getSubFolders(u"", none), S_OK);   // the top folder
    // What else lies in the top folder differs from machine to machine, so the test looks for one
    // name and leaves the rest open.
    bool sawTmp = false;
    for (auto& f : none) sawTmp |= f.name == u"tmp";
    EXPECT_TRUE(sawTmp);
}

TEST(DorvikBackup, SavesBelowTheRestoreRootUnderThePointName) {
    testenv::TempDir dir;
    testenv::makeDirs(dir / "Sync/sub");
    testenv::writeText(dir / "Sync/sub/a.txt", "payload");
    testenv::makeDirs(dir / "client");
    testenv::makeDirs(dir / "server");
    // The roots are callbacks that fill in a path and return a result, so a root may also fail.
    // The last argument of backupItem picks one: 0 the client's, 1 the server's. The saved path is
    // that root, then the point name, then the item's relative path, as in client/P/sub/a.txt.
    RestoreRoots roots;
    roots.client = [&](std::u16string& p) { p = u(dir / "client"); return S_OK; };
    roots.server = [&](std::u16string& p) { p = u(dir / "server"); return S_OK; };
    CDorvik dorvik(roots);
    dorvik.setWorkFolders({u(dir / "Sync")});

    _DUVA_BACKUP_INFO info;
    _DUVA_SYNC_ITEM file = itemAt(dir / "Sync/sub/a.txt", "sub/a.txt", 0, 7);
    ASSERT_EQ(dorvik.backupItem(file, u"0003/2024013113450700815", info, 0), S_OK);
    EXPECT_EQ(info.savedPath, u(dir / "client/0003/2024013113450700815/sub/a.txt"));
    EXPECT_EQ(info.size, 7u);
    EXPECT_EQ(testenv::readText(dir / "client/0003/2024013113450700815/sub/a.txt"), "payload");

    _DUVA_BACKUP_INFO folderInfo;
    // Kind 1 marks the item as a folder. The 1 at the end sends this backup to the server's root,
    // although the source lies in the same work folder as before.
    ASSERT_EQ(dorvik.backupItem(itemAt(dir / "Sync/sub", "sub", 1), u"P", folderInfo, 1), S_OK);
    EXPECT_EQ(folderInfo.savedPath, u(dir / "server/P/sub"));
    struct stat st{};
    EXPECT_EQ(::stat((dir / "server/P/sub").c_str(), &st), 0);

    // Names that would leave the root are refused before anything is written.
    struct Bad {
        std::string point, relative;
    } bad[] = {{"../escape", "sub/a.txt"}, {"P", "../../a.txt"}, {"/abs", "a.txt"}, {"P", ""}, {"", "a.txt"},
               {"P", "sub//a.txt"}};
    // The rows cover a step upwards in either part, an absolute point name, an empty part and an
    // empty name between two slashes. An empty savedPath shows that no place was reported. The
    // first row would end up beside the client folder, at dir/escape, which is looked for after
    // the loop.
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.point + " | " + b.relative);
        _DUVA_BACKUP_INFO i;
        EXPECT_EQ(dorvik.backupItem(itemAt(dir / "Sync/sub/a.txt", b.relative), u(b.point), i, 0), E_INVALIDARG);
        EXPECT_TRUE(i.savedPath.empty());
    }
    EXPECT_FALSE(testenv::exists(dir / "escape"));

    // Changing roots has to be followed by building a new CDorvik from it. The callback's own
    // failure code must reach the caller unchanged, while an object built without roots answers
    // with E_FAIL.
    roots.client = [](std::u16string&) { return E_RESTORE_FULL; };
    CDorvik failing(roots);
    failing.setWorkFolders({u(dir / "Sync")});
    EXPECT_EQ(failing.backupItem(file, u"P", info, 0), E_RESTORE_FULL);
    CDorvik rootless;
    EXPECT_EQ(rootless.backupItem(file, u"P", info, 0), E_FAIL);
}

TEST(DorvikItems, CopyCreatesParentsDeleteIsForGood) {
    testenv::ScopedHome home;
    testenv::TempDir dir;
    testenv::writeText(dir / "src.txt", "new");
    CDorvik dorvik;
    dorvik.setWorkFolders({u(dir.path())});
    _DUVA_SYNC_ITEM source = itemAt(dir / "src.txt", "src.txt");
    // Taking the relative path off the full path leaves dir/t, which does not exist yet. The copy
    // thus has to make the root t as well as a and b below it.
    _DUVA_SYNC_ITEM target = itemAt(dir / "t/a/b/report.txt", "a/b/report.txt");
    ASSERT_EQ(dorvik.copyItem(source, target, 0), S_OK);
    EXPECT_EQ(testenv::readText(dir / "t/a/b/report.txt"), "new");
    ASSERT_EQ(dorvik.copyItem(source, target, 1), S_OK);   // keep both
    // The number goes before the extension, and counting starts at 2 because the file already
    // there is the first. The target record still names report.txt afterwards: the delete below
    // removes that file and not this one.
    EXPECT_EQ(testenv::readText(dir / "t/a/b/report (2).txt"), "new");

    ::chmod((dir / "t/a/b/report.txt").c_str(), 0444);
    ASSERT_EQ(dorvik.deleteItem(target), S_OK);
    EXPECT_FALSE(testenv::exists(dir / "t/a/b/report.txt"));
    // Shows that the file was removed and not moved. ScopedHome supplies the data folder, so a
    // trash folder in the real home plays no part.
    EXPECT_FALSE(testenv::exists(home.dataHome() + "/Trash"));
    EXPECT_EQ(dorvik.deleteItem(target), E_FILE_NOT_FOUND);
}

TEST(DorvikFolders, CreateWithAttributesAndDeleteRestoresReadOnlyOnFailure) {
    testenv::TempDir dir;
    CDorvik dorvik;
    dorvik.setWorkFolders({u(dir.path())});
    // Neither x nor y exists, so createFolder makes the way to ro as well. Only the last folder is
    // checked for the read-only bit.
    _DUVA_SYNC_ITEM folder = itemAt(dir / "x/y/ro", "y/ro", 1);
    folder.attributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY;
    ASSERT_EQ(dorvik.createFolder(folder), S_OK);
    std::int32_t exists = 0;
    ASSERT_EQ(dorvik.checkFolderExist(u(dir / "x/y/ro"), exists), S_OK);
    EXPECT_EQ(exists, 1);
    CFolderAccess fa;
    std::uint32_t a = 0;
    ASSERT_EQ(fa.getAttributes(u(dir / "x/y/ro"), a), S_OK);
    EXPECT_EQ(a, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);

    testenv::writeText(dir / "x/y/ro/keep", "k");
    EXPECT_EQ(dorvik.deleteFolder(folder), makeHResult(0x80070091u));
    // Read from disk again after the failed delete. Removing a read-only folder may mean lifting
    // its bit first, and a failure must not leave the folder writable.
    ASSERT_EQ(fa.getAttributes(u(dir / "x/y/ro"), a), S_OK);
    EXPECT_EQ(a, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);   // still read-only

    ::unlink((dir / "x/y/ro/keep").c_str());
    EXPECT_EQ(dorvik.deleteFolder(folder), S_OK);
    // A missing folder is an answer and not an error: the call returns S_OK and writes 0 over the
    // 1 left from the earlier check.
    ASSERT_EQ(dorvik.checkFolderExist(u(dir / "x/y/ro"), exists), S_OK);
    EXPECT_EQ(exists, 0);
}

namespace {

// The entries of a folder whose names start with `prefix`.
std::vector<std::string> entriesStarting(const std::string& folder, const std::string& prefix) {
    // The names come in the order readdir gives, unsorted, so callers compare counts or a single
    // name. An empty prefix matches every entry, "." and ".." included. A folder that can't be
    // opened gives an empty list.
    std::vector<std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0) out.push_back(e->d_name);
        ::closedir(d);
    }
    return out;
}

// Uses lstat, so a link to a folder does not count as a folder.
bool isFolder(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The copies written ahead below a target root: temp files of its own, and the files in the
// lanes of its staging folders.
std::size_t stagedBelow(const std::string& root) {
    // A temp file directly below the root counts as 1. In a staging folder each lane adds its
    // entries less 2 for "." and "..": two lanes with 3 and 2 files give (5 - 2) + (4 - 2) = 5.
    // The staging folder and its lanes are not counted themselves.
    std::size_t n = 0;
    for (const std::string& name : entriesStarting(root, ".duva-tmp-")) {
        const std::string staging = root + "/" + name;
        if (!isFolder(staging)) {
            ++n;
            continue;
        }
        for (const std::string& lane : entriesStarting(staging, ""))
            if (lane != "." && lane != "..") n += entriesStarting(staging + "/" + lane, "").size() - 2;
    }
    return n;
}

// n files f0 .. f(n-1) below src/, each with text of its own, as copies into dst/ (or into
// dst/<folder>/ when a folder is given).
struct CopyPlanFixture {
    testenv::TempDir dir;
    // plan() hands out pointers to these elements, so the vectors must not grow, and the fixture
    // must not go away, while a CDorvik may still use a plan.
    std::vector<_DUVA_SYNC_ITEM> sources, targets;
    std::string folder;

    // Makes src and dst but not the folder inside dst, so a test that names one starts with that
    // folder missing.
    explicit CopyPlanFixture(int n, std::string in = "") : folder(std::move(in)) {
        testenv::makeDirs(dir / "src");
        testenv::makeDirs(dir / "dst");
        for (int i = 0; i < n; ++i) {
            const std::string name = "f" + std::to_string(i);
            const std::string text = textOf(i);
            testenv::writeText(dir / ("src/" + name), text);
            sources.push_back(itemAt(dir / ("src/" + name), name, 0, text.size()));
            targets.push_back(itemAt(target(i), name, 0, text.size()));
        }
    }
    // Each file has a length of its own, so copies that got mixed up show at once: f0 is 100 times
    // 'a' and f3 is 211 times 'd'. From f26 on the letters repeat, but the length still differs
    // (f26 has 1062 bytes).
    static std::string textOf(int i) { return std::string(100 + i * 37, static_cast<char>('a' + i % 26)); }
    // Pairs source and target by index; the order of the pairs is the order in which the tests ask
    // for them.
    CDataIO::CopyPlan plan() const {
        CDataIO::CopyPlan p;
        for (std::size_t i = 0; i < sources.size(); ++i) p.emplace_back(&sources[i], &targets[i]);
        return p;
    }
    std::string target(int i) const {
        return dir / ("dst/" + (folder.empty() ? "" : folder + "/") + "f" + std::to_string(i));
    }
    void use(CDorvik& dorvik) const { dorvik.setWorkFolders({u(dir / "src"), u(dir / "dst")}); }
};

} // namespace

TEST(DorvikCopiesAhead, WrittenToTempNamesAndRenamedOnlyWhenTheirTurnComes) {
    CopyPlanFixture f(6);
    CDorvik dorvik;
    f.use(dorvik);
    dorvik.prepareCopies(f.plan());
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(testenv::exists(f.target(i)));

    // Up to here only the absence of targets is checked. The temp files are counted after the
    // first copyItem, when the batch is known to have been written.
    ASSERT_EQ(dorvik.copyItem(f.sources[0], f.targets[0], 0), S_OK);
    EXPECT_EQ(testenv::readText(f.target(0)), CopyPlanFixture::textOf(0));
    // The others written (and durable), but under no target's name yet: all in one staging
    // folder.
    EXPECT_EQ(entriesStarting(f.dir / "dst", ".duva-tmp-").size(), 1u);
    EXPECT_EQ(stagedBelow(f.dir / "dst"), 5u);
    for (int i = 1; i < 6; ++i) EXPECT_FALSE(testenv::exists(f.target(i)));
    // A source changed since it was written ahead is copied as it is now.
    testenv::writeText(f.dir / "src/f1", "changed");
    ASSERT_EQ(dorvik.copyItem(f.sources[1], f.targets[1], 0), S_OK);
    EXPECT_EQ(testenv::readText(f.target(1)), "changed");
    // Keep both: the copy written ahead takes the next free name.
    testenv::writeText(f.target(2), "old");
    // A copy of the record, so the fixture's own target stays as it was whatever copyItem does to
    // the one it is given.
    _DUVA_SYNC_ITEM t2 = f.targets[2];
    ASSERT_EQ(dorvik.copyItem(f.sources[2], t2, 1), S_OK);
    EXPECT_EQ(testenv::readText(f.target(2)), "old");
    EXPECT_EQ(testenv::readText(f.dir / "dst/f2 (2)"), CopyPlanFixture::textOf(2));
    // A folder that took a target's place meanwhile is refused, as without the copy ahead.
    testenv::makeDirs(f.target(3));
    EXPECT_TRUE(FAILED(dorvik.copyItem(f.sources[3], f.targets[3], 0)));
    // A file that came meanwhile is replaced, as a copy replaces it.
    testenv::writeText(f.target(4), "came meanwhile");
    ASSERT_EQ(dorvik.copyItem(f.sources[4], f.targets[4], 0), S_OK);
    EXPECT_EQ(testenv::readText(f.target(4)), CopyPlanFixture::textOf(4));
    // Five were staged after f0. The stale copy of f1 and the refused one of f3 are gone, those of
    // f2 and f4 were put in place, and f5 alone is left.
    EXPECT_EQ(stagedBelow(f.dir / "dst"), 1u);

    // What was never asked for goes, and leaves nothing behind.
    dorvik.dropPreparedCopies();
    // The search also finds staging folders by their prefix, so the folder has to go along with
    // the last file in it.
    EXPECT_TRUE(entriesStarting(f.dir / "dst", ".duva-tmp-").empty());
    EXPECT_FALSE(testenv::exists(f.target(5)));
}

TEST(DorvikCopiesAhead, TheTargetFolderIsMadeAtThePairsTurnAndMadeAgainWhenItWent) {
    // The folder is missing when the copies are written ahead (made later in the run), and
    // removed or swapped for a file before the second one's turn.
    CopyPlanFixture f(4, "sub/deeper");
    CDorvik dorvik;
    f.use(dorvik);
    dorvik.prepareCopies(f.plan());
    EXPECT_FALSE(testenv::exists(f.dir / "dst/sub"));

    ASSERT_EQ(dorvik.copyItem(f.sources[0], f.targets[0], 0), S_OK);
    EXPECT_EQ(testenv::readText(f.target(0)), CopyPlanFixture::textOf(0));
    // The right text alone would not tell a staged copy from a fresh one. The count does: 4
    // staged, 1 used, 3 left.
    EXPECT_EQ(stagedBelow(f.dir / "dst"), 3u) << "the copy written ahead was not the one used";

    // The first pair had made this folder, so the second can't rely on its having been made once.
    // The staged copies lie directly below dst and survive the removal.
    testenv::removeTree(f.dir / "dst/sub");
    ASSERT_EQ(dorvik.copyItem(f.sources[1], f.targets[1], 0), S_OK);
    EXPECT_EQ(testenv::readText(f.target(1)), CopyPlanFixture::textOf(1));
    EXPECT_EQ(stagedBelow(f.dir / "dst"), 2u);

    // A file in the folder's place fails the copy as it would without the copy ahead.
    testenv::removeTree(f.dir / "dst/sub/deeper");
    testenv::writeText(f.dir / "dst/sub/deeper", "a file");
    EXPECT_TRUE(FAILED(dorvik.copyItem(f.sources[2], f.targets[2], 0)));
    // The file in the way must be neither replaced by a folder nor changed by the failed copy.
    EXPECT_EQ(testenv::readText(f.dir / "dst/sub/deeper"), "a file");

    dorvik.dropPreparedCopies();
    EXPECT_TRUE(entriesStarting(f.dir / "dst", ".duva-tmp-").empty());
}

TEST(DorvikCopiesAhead, AKillDuringABatchLeavesCompleteTargetsOrTempsTheNextRunRemoves) {
    constexpr int kFiles = 40;
    CopyPlanFixture f(kFiles);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Killed with half of its batch renamed: no destructor runs.
        CDorvik dorvik;
        f.use(dorvik);
        dorvik.prepareCopies(f.plan());
        for (int i = 0; i < kFiles / 2; ++i) {
            _DUVA_SYNC_ITEM target = f.targets[i];
            // Exit code 2 is no death by signal, so a copy that fails in the child makes the
            // parent's check below fail. Leaving through _exit also keeps the child from running
            // the fixture's destructor on folders the parent still needs.
            if (dorvik.copyItem(f.sources[i], target, 0) != S_OK) ::_exit(2);
        }
        ::raise(SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    // Every target is whole or absent, never short; the rest are temp files.
    int present = 0;
    for (int i = 0; i < kFiles; ++i) {
        if (!testenv::exists(f.target(i))) continue;
        ++present;
        EXPECT_EQ(testenv::readText(f.target(i)), CopyPlanFixture::textOf(i)) << i;
    }
    EXPECT_EQ(present, kFiles / 2);
    // With 40 files, 20 were renamed before the kill and 20 must be waiting in staging. The sum
    // also shows that the whole plan had been written ahead by then.
    EXPECT_EQ(stagedBelow(f.dir / "dst"), static_cast<std::size_t>(kFiles - present));

    // A listing of a folder the run only reads leaves the leftovers, unshown; the next run's
    // listing of its target removes them; its copies fill in.
    CDorvik next;
    f.use(next);
    next.setSourceOnlyFolders({u(f.dir / "dst")});
    SyncItemList listed;
    ASSERT_EQ(next.getItemList(u(f.dir / "dst"), listed), S_OK);
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(present));
    EXPECT_EQ(stagedBelow(f.dir / "dst"), static_cast<std::size_t>(kFiles - present));
    // An empty list takes the source-only mark away, so the same folder now counts as one the run
    // writes to. Both listings return 20 records; they differ only in what they leave on disk.
    next.setSourceOnlyFolders({});
    listed.clear();
    ASSERT_EQ(next.getItemList(u(f.dir / "dst"), listed), S_OK);
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(present));
    EXPECT_TRUE(entriesStarting(f.dir / "dst", ".duva-tmp-").empty());
    // The plan holds all 40 pairs again: 20 copies replace whole targets left by the killed run,
    // and 20 fill the gaps.
    next.prepareCopies(f.plan());
    for (int i = 0; i < kFiles; ++i) {
        _DUVA_SYNC_ITEM target = f.targets[i];
        ASSERT_EQ(next.copyItem(f.sources[i], target, 0), S_OK) << i;
        EXPECT_EQ(testenv::readText(f.target(i)), CopyPlanFixture::textOf(i)) << i;
    }
    next.dropPreparedCopies();
    EXPECT_TRUE(entriesStarting(f.dir / "dst", ".duva-tmp-").empty());
}

namespace {

// Rewrites the file in place with other bytes of the same size and puts its last-write time
// back: only its change time tells.
void rewriteKeepingSizeAndTime(const std::string& path, char fill) {
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const std::string text(static_cast<std::size_t>(st.st_size), fill);
    // Opened without O_TRUNC, so the file keeps its identity and never has another size, not even
    // for a moment.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    // The times must be put back after the write, which would otherwise move the last-write time
    // again. The change time can't be set this way and moves on with both steps.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

// Gives 0 when the path can't be read, which matches none of the source modes used below.
mode_t modeOf(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

TEST(DorvikCopiesAhead, ASourceChangedSinceItWasWrittenAheadIsCopiedAsItIsNowThoughSizeAndTimeStayed) {
    CopyPlanFixture f(3);
    CDorvik dorvik;
    f.use(dorvik);
    dorvik.prepareCopies(f.plan());
    ASSERT_EQ(dorvik.copyItem(f.sources[0], f.targets[0], 0), S_OK);   // the batch is written
    rewriteKeepingSizeAndTime(f.dir / "src/f1", 'Z');
    ASSERT_EQ(dorvik.copyItem(f.sources[1], f.targets[1], 0), S_OK);
    // Both versions of f1 are 137 bytes long and carry the same last-write time; one is all 'b',
    // the other all 'Z'. A check of size and time alone would put the stale copy in place.
    EXPECT_EQ(testenv::readText(f.target(1)), testenv::readText(f.dir / "src/f1"));
    dorvik.dropPreparedCopies();
}

TEST(DorvikCopiesAhead, ASourceRewrittenWhileItIsCopiedIsNeverPutInPlace) {
    CopyPlanFixture f(3);
    testenv::writeText(f.target(1), "old target");
    CDorvik dorvik;
    f.use(dorvik);
    libchooks::Scope hooks;
    // Atomic, so the hook may count from whichever thread reads the source.
    std::atomic<int> rewrites{0};
    // A writer at work on f1 whenever it is read, ahead or at its turn.
    libchooks::afterSourceChunk = [&](int in) {
        if (libchooks::pathOf(in) != f.dir / "src/f1") return;
        // The letter moves on with each call, from A to T and round again, so two rewrites in a
        // row never leave the same bytes.
        rewriteKeepingSizeAndTime(f.dir / "src/f1", static_cast<char>('A' + rewrites++ % 20));
    };
    dorvik.prepareCopies(f.plan());
    ASSERT_EQ(dorvik.copyItem(f.sources[0], f.targets[0], 0), S_OK);
    // The copy ahead is stale, and a new one is overtaken by the next rewrite, so there is no
    // steady version to put in place. The call must fail and leave the old target as it was; the
    // pairs before and after it go through.
    EXPECT_EQ(dorvik.copyItem(f.sources[1], f.targets[1], 0), makeHResult(0x80070020u));
    EXPECT_EQ(testenv::readText(f.target(1)), "old target");
    ASSERT_EQ(dorvik.copyItem(f.sources[2], f.targets[2], 0), S_OK);
    EXPECT_EQ(testenv::readText(f.target(2)), CopyPlanFixture::textOf(2));
    libchooks::afterSourceChunk = nullptr;
    // At least one rewrite during the reading ahead and one at the pair's own turn. Fewer would
    // mean that one of the two ways was not tested.
    EXPECT_GE(rewrites.load(), 2);
    dorvik.dropPreparedCopies();
    EXPECT_TRUE(entriesStarting(f.dir / "dst", ".duva-tmp-").empty());
}

// Files of the table's modes, new and replacing targets open to all, written ahead or one by
// one; folders made for them (on the way of a copy, or as folders of their own) with their
// sources' modes.
TEST(DorvikCopies, FilesAndFoldersTakeTheirSourcesModes) {
    // The mask belongs to the whole process and cuts the modes of new files: 022 would turn 0775
    // into 0755. With 0 the modes seen are those the copy asks for. The old mask goes back at the
    // end.
    const mode_t savedMask = ::umask(0);
    const std::vector<mode_t> modes = {0600, 0640, 0700, 0755, 0775};
    for (bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "written ahead" : "one by one");
        testenv::TempDir dir;
        std::vector<_DUVA_SYNC_ITEM> sources, targets;
        for (mode_t mode : modes) {
            for (bool replace : {false, true}) {
                // to_string writes the mode in decimal, so 0600 gives "384n" for a new target and
                // "384r" for a replaced one. The last letter is read again when the folders are
                // checked.
                const std::string name = std::to_string(mode) + (replace ? "r" : "n");
                // Each file in a folder of its mode, which the copy makes on its way.
                const std::string folder = "d" + name;
                testenv::makeDirs(dir / ("src/" + folder));
                testenv::writeText(dir / ("src/" + folder + "/" + name), "data " + name);
                ASSERT_EQ(::chmod((dir / ("src/" + folder + "/" + name)).c_str(), mode), 0);
                // The owner needs read, write and search permission on the folder to work in it,
                // so 0600 becomes 0700 and 0640 becomes 0740.
                ASSERT_EQ(::chmod((dir / ("src/" + folder)).c_str(), mode | 0700), 0);
                if (replace) {
                    testenv::makeDirs(dir / ("dst/" + folder));
                    testenv::writeText(dir / ("dst/" + folder + "/" + name), "old");
                    // Wider than any mode in the table, so a copy that kept the old target's mode
                    // would fail the check.
                    ASSERT_EQ(::chmod((dir / ("dst/" + folder + "/" + name)).c_str(), 0777), 0);
                }
                sources.push_back(itemAt(dir / ("src/" + folder + "/" + name), folder + "/" + name));
                targets.push_back(itemAt(dir / ("dst/" + folder + "/" + name), folder + "/" + name));
            }
        }
        CDorvik dorvik;
        dorvik.setWorkFolders({u(dir / "src"), u(dir / "dst")});
        CDataIO::CopyPlan plan;
        for (std::size_t i = 0; i < sources.size(); ++i) plan.emplace_back(&sources[i], &targets[i]);
        // The plan points into sources and targets, which are complete by now; adding to them
        // later could move their elements.
        if (ahead) dorvik.prepareCopies(plan);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const std::string from = toUtf8(sources[i].fullPath.str()), to = toUtf8(targets[i].fullPath.str());
            SCOPED_TRACE(to);
            ASSERT_EQ(dorvik.copyItem(sources[i], targets[i], 0), S_OK);
            EXPECT_EQ(modeOf(to), modeOf(from));
            const std::string toFolder = to.substr(0, to.rfind('/')), fromFolder = from.substr(0, from.rfind('/'));
            // Only for new targets did the copy make the folder. In the "r" rows it was there
            // before and keeps the mode it had.
            if (to.back() == 'n') {
                EXPECT_EQ(modeOf(toFolder), modeOf(fromFolder));
            }
        }
        dorvik.dropPreparedCopies();
    }

    // A folder of its own, and the folders made on the way to it.
    testenv::TempDir dir;
    testenv::makeDirs(dir / "src/outer/inner");
    ASSERT_EQ(::chmod((dir / "src/outer/inner").c_str(), 0750), 0);
    ASSERT_EQ(::chmod((dir / "src/outer").c_str(), 0700), 0);
    testenv::makeDirs(dir / "dst");
    CDorvik dorvik;
    dorvik.setWorkFolders({u(dir / "src"), u(dir / "dst")});
    _DUVA_SYNC_ITEM source = itemAt(dir / "src/outer/inner", "outer/inner", 1);
    _DUVA_SYNC_ITEM target = itemAt(dir / "dst/outer/inner", "outer/inner", 1);
    target.attributes = FILE_ATTRIBUTE_DIRECTORY;
    // Makes dst/outer on the way to inner. The two source folders have different modes, so using
    // the mode of inner for both would show.
    ASSERT_EQ(dorvik.createFolderFrom(source, target), S_OK);
    EXPECT_EQ(modeOf(dir / "dst/outer/inner"), 0750u);
    EXPECT_EQ(modeOf(dir / "dst/outer"), 0700u);
    ::umask(savedMask);
}

// A user's file of our temp name is an item on either side; a temp file of ours whose writer
// died is none, and goes only where the run writes.
TEST(DorvikItemList, AUsersFileOfOurTempNameIsAnItemOurLeftoversAreNot) {
    testenv::TempDir dir;
    testenv::makeDirs(dir / "one");
    testenv::makeDirs(dir / "two");
    // The user's files have the same prefix that temp files carry, so the name alone can't decide
    // what may be removed.
    testenv::writeText(dir / "one/.duva-tmp-0123456789ab", "notes");
    testenv::writeText(dir / "two/.duva-tmp-0123456789ab", "other notes");
    for (const char* side : {"one", "two"}) {
        pid_t writer = ::fork();
        if (writer == 0) {
            // A writer of ours killed while it writes: its temp file stays.
            platform::fs::TempFile left;
            platform::fs::RootFolder root;
            if (FAILED(platform::fs::RootFolder::open(u(dir / side), root)) ||
                FAILED(platform::fs::TempFile::create(root, u"", left)) || ::write(left.fd(), "half", 4) != 4)
                ::_exit(2);
            ::raise(SIGKILL);
        }
        ::waitpid(writer, nullptr, 0);
    }
    // One file of the user's and one leftover on each side. The child's exit status is not looked
    // at, so a writer that could not make its temp file shows here as a count of 1.
    ASSERT_EQ(entriesStarting(dir / "one", ".duva-tmp-").size(), 2u);
    ASSERT_EQ(entriesStarting(dir / "two", ".duva-tmp-").size(), 2u);
    const std::string debugLog = dir / "debug.log";
    // Set before the listings, whose removal line is expected in this file.
    testenv::ScopedEnv sink{{{"DUVA_DEBUGGER_OUTPUT", debugLog}}};

    CDorvik dorvik;
    dorvik.setWorkFolders({u(dir / "one"), u(dir / "two")});
    dorvik.setSourceOnlyFolders({u(dir / "one")});   // as a run from one to two
    for (const char* side : {"one", "two"}) {
        SCOPED_TRACE(side);
        SyncItemList items;
        ASSERT_EQ(dorvik.getItemList(u(dir / side), items), S_OK);
        EXPECT_EQ(names(items), (std::vector<std::u16string>{u".duva-tmp-0123456789ab"}));
    }
    // The user's files stay on both sides; our leftover went from the folder written to only,
    // with a line in the debug log.
    EXPECT_EQ(testenv::readText(dir / "one/.duva-tmp-0123456789ab"), "notes");
    EXPECT_EQ(testenv::readText(dir / "two/.duva-tmp-0123456789ab"), "other notes");
    // The listing of one showed a single name, yet both files are still on disk: in a source-only
    // folder a leftover is hidden and not removed.
    EXPECT_EQ(entriesStarting(dir / "one", ".duva-tmp-").size(), 2u);
    EXPECT_EQ(entriesStarting(dir / "two", ".duva-tmp-"), (std::vector<std::string>{".duva-tmp-0123456789ab"}));
    // A log that was never written reads as empty text, so the search below fails with its own
    // message. The path searched for stops after the prefix, because the rest of the temp file's
    // name is not known here.
    const std::string log = testenv::exists(debugLog) ? testenv::readText(debugLog) : "";
    EXPECT_NE(log.find("Removed a temp file of ours that its writer left: " + dir / "two/.duva-tmp-"), std::string::npos)
        << log;
}
