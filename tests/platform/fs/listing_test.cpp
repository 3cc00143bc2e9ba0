/*
 * Runs listFolder on real temporary folders and compares the entries it appends and the HRESULT it
 * returns. The first test fills a folder with files, links and a pipe, then looks each name up in
 * a map to check its type and link flag. The other two cover failure: a path that is no folder,
 * and faults injected through libchooks, where the vector must stay empty.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/LibcHooks.h"
#include "platform/fs/Listing.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using namespace platform;
using namespace platform::fs;

namespace {

std::u16string u(const std::string& s) { return fromUtf8(s); }

// A name reported twice would collapse into one key here, so the size check made on the map also
// catches duplicates.
std::map<std::u16string, DirEntry> byName(const std::vector<DirEntry>& entries) {
    std::map<std::u16string, DirEntry> m;
    for (const auto& e : entries) m[e.name] = e;
    return m;
}

} // namespace

TEST(ListFolder, ReportsEveryKindOfEntryWithLinksResolved) {
    testenv::TempDir dir;
    testenv::writeText(dir / "file.txt", "x");
    testenv::makeDirs(dir / "sub");
    ::symlink("file.txt", (dir / "to-file").c_str());
    ::symlink("sub", (dir / "to-sub").c_str());
    ::symlink("missing", (dir / "dangling").c_str());
    ::mkfifo((dir / "pipe").c_str(), 0600);
    // Not valid UTF-8: the name must come back as it is on disk.
    testenv::writeText(dir / "bad\xff", "x");

    std::vector<DirEntry> entries{{u"kept", EntryType::File, false}};
    ASSERT_EQ(listFolder(u(dir.path()), entries), S_OK);
    EXPECT_EQ(entries.front().name, u"kept");   // appended, not replaced
    auto m = byName(entries);
    // The seven entries made above plus the "kept" one already in the vector: 7 + 1 = 8.
    ASSERT_EQ(m.size(), 8u);
    struct Case {
        std::u16string name;
        EntryType type;
        bool link;
    } cases[] = {
        {u"file.txt", EntryType::File, false}, {u"sub", EntryType::Folder, false},
        {u"to-file", EntryType::File, true},   {u"to-sub", EntryType::Folder, true},
        {u"dangling", EntryType::File, true},  {u"pipe", EntryType::Other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.name));
        ASSERT_TRUE(m.count(c.name));
        EXPECT_EQ(m[c.name].type, c.type);
        EXPECT_EQ(m[c.name].isLink, c.link);
    }
    EXPECT_TRUE(m.count(fromUtf8("bad\xff")));
    EXPECT_EQ(toUtf8(fromUtf8("bad\xff")), "bad\xff");
}

TEST(ListFolder, MissingFolderOrAFileGivesPathNotFound) {
    testenv::TempDir dir;
    testenv::writeText(dir / "file", "x");
    std::vector<DirEntry> entries;
    EXPECT_EQ(listFolder(u(dir / "none"), entries), makeHResult(0x80070003u));
    EXPECT_EQ(listFolder(u(dir / "none/deeper"), entries), makeHResult(0x80070003u));
    // An existing file gives the same code as a missing folder, since neither can be opened as a
    // folder.
    EXPECT_EQ(listFolder(u(dir / "file"), entries), makeHResult(0x80070003u));
    EXPECT_TRUE(entries.empty());
}

TEST(ListFolder, AnEntryThatCannotBeReadFailsTheWholeCall) {
    testenv::TempDir dir;
    testenv::writeText(dir / "a", "x");
    ::symlink("a", (dir / "link").c_str());
    libchooks::Scope hooks;
    std::vector<DirEntry> entries;

    libchooks::opendirFault = [](const char*) { return EACCES; };
    EXPECT_EQ(listFolder(u(dir.path()), entries), E_ACCESSDENIED);
    // Cleared so the next call gets past opening the folder and reaches the lookup of its entries.
    libchooks::opendirFault = nullptr;

    // The link's target cannot be looked at: no short list, the call fails.
    libchooks::statxFault = [](const char* p) { return libchooks::endsWith(p, "link") ? EIO : 0; };
    // EIO comes back as ERROR_INVALID_FUNCTION, and the readable "a" is not handed out either.
    EXPECT_EQ(listFolder(u(dir.path()), entries), hresultFromWin32(win32::ERROR_INVALID_FUNCTION));
    EXPECT_TRUE(entries.empty());
}
