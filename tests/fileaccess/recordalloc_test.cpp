// A program of its own: it replaces the no-throw operator new so that the listing's record
// allocation can be made to fail.
#include <atomic>
#include <gtest/gtest.h>
#include <new>

#include "fileaccess/FolderAccess.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

namespace {

// How many record-sized no-throw allocations still succeed; below 0 nothing fails.
std::atomic<int> g_recordsLeft{-1};

} // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (size == sizeof(_DUVA_FILE_ITEM) && g_recordsLeft.load() >= 0 && g_recordsLeft.fetch_sub(1) == 0) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

TEST(EnumFolderRecordAllocation, AFailedRecordGivesEPointerAndKeepsTheRecordsSoFar) {
    testenv::TempDir dir;
    std::string root = dir / "root";
    testenv::makeDirs(root + "/sub");
    testenv::writeText(root + "/sub/a.txt", "a");
    testenv::writeText(root + "/sub/b.txt", "b");
    CFolderAccess fa;
    FileItemList items;
    g_recordsLeft = 2;   // "sub" and one of its files
    HRESULT hr = fa.enumFolder(platform::fromUtf8(root), platform::fromUtf8(root), items);
    g_recordsLeft = -1;
    EXPECT_EQ(hr, E_POINTER);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front()->name, u"sub");
    EXPECT_EQ(items.front()->children.size(), 1u);
    fa.destoryList(items);   // LeakSanitizer checks at exit that nothing stayed behind

    ASSERT_EQ(fa.enumFolder(platform::fromUtf8(root), platform::fromUtf8(root), items), S_OK);
    EXPECT_EQ(items.front()->children.size(), 2u);
    fa.destoryList(items);
}
