// Shared texts and item paths: they read as the text they were made from, share instead of
// copying, compare as std::u16string does, and survive copies and releases on many threads.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/records/ItemPath.h"
#include "common/records/SharedText.h"
#include "common/records/SyncItem.h"

// Failures show the text.
void PrintTo(const SharedText& text, std::ostream* os) {
    for (char16_t c : text) *os << (c < 0x80 ? static_cast<char>(c) : '?');
}

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

TEST(SharedText, ReadsAsItsTextAndSharesOnCopy) {
    SharedText empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.str(), u"");
    EXPECT_TRUE(SharedText(std::u16string_view()).empty());

    SharedText a(u"f0001.txt");
    const std::u16string asString = a;
    EXPECT_EQ(asString, u"f0001.txt");
    EXPECT_EQ(a.view(), u"f0001.txt");
    EXPECT_EQ(a, u"f0001.txt");
    EXPECT_LT(a, u"f0002.txt");
    EXPECT_EQ(a.back(), u't');

    SharedText copy = a;
    EXPECT_TRUE(copy.sharesWith(a));
    EXPECT_EQ(copy, a);
    SharedText equal(u"f0001.txt");
    EXPECT_EQ(equal, a);
    EXPECT_FALSE(equal.sharesWith(a));

    SharedText moved = std::move(copy);
    EXPECT_TRUE(moved.sharesWith(a));
    EXPECT_TRUE(copy.empty());   // NOLINT(bugprone-use-after-move): a moved-from text is empty

    a = u"other";
    EXPECT_EQ(a, u"other");
    EXPECT_EQ(moved, u"f0001.txt");
}

TEST(ItemPath, ReadsAsTheWholeTextWhereverItIsSplit) {
    const std::u16string whole = u"/data/d001/f0001.txt";
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        const ItemPath path(SharedText(whole.substr(0, cut)), SharedText(whole.substr(cut)));
        EXPECT_EQ(path.str(), whole) << cut;
        EXPECT_EQ(static_cast<std::u16string>(path), whole);
        EXPECT_EQ(path.size(), whole.size());
        EXPECT_EQ(path, whole);
        EXPECT_EQ(path.back(), u't');
        EXPECT_EQ(path[cut == whole.size() ? 0 : cut], whole[cut == whole.size() ? 0 : cut]);
        EXPECT_EQ(u">" + path, u">" + whole);
    }
    ItemPath flat;
    EXPECT_TRUE(flat.empty());
    flat = whole;
    EXPECT_TRUE(flat.folderPart().empty());
    EXPECT_EQ(flat.ownPart(), whole);
}

// Compared part by part, paths order as their joined texts do, whatever the splits.
TEST(ItemPath, ComparesAsItsJoinedText) {
    const std::u16string texts[] = {u"", u"a", u"a/", u"a/b", u"a/b/c", u"a/bc", u"ab", u"b", u"a/b\u00e9", u"A/b"};
    for (const std::u16string& x : texts) {
        for (const std::u16string& y : texts) {
            const int expected = sign(x.compare(y));
            for (std::size_t i = 0; i <= x.size(); ++i) {
                const ItemPath px(SharedText(x.substr(0, i)), SharedText(x.substr(i)));
                EXPECT_EQ(sign(px.compare(y)), expected) << std::string(x.begin(), x.end()) << " " << i;
                for (std::size_t j = 0; j <= y.size(); ++j) {
                    const ItemPath py(SharedText(y.substr(0, j)), SharedText(y.substr(j)));
                    EXPECT_EQ(sign(px.compare(py)), expected);
                    EXPECT_EQ(px == py, expected == 0);
                    EXPECT_EQ(px < py, expected < 0);
                }
            }
        }
    }
}

TEST(ItemPath, ItemsOfOneFolderShareItsPartAndKeepTheirNameOnce) {
    const SharedText folder(u"/data/d001/"), relFolder(u"d001/");
    _DUVA_SYNC_ITEM item;
    item.name = SharedText(u"f0001.txt");
    item.fullPath = ItemPath(folder, item.name);
    item.relativePath = ItemPath(relFolder, item.name);
    EXPECT_EQ(item.fullPath, u"/data/d001/f0001.txt");
    EXPECT_EQ(item.relativePath, u"d001/f0001.txt");
    EXPECT_TRUE(item.fullPath.ownPart().sharesWith(item.name));
    EXPECT_TRUE(item.relativePath.ownPart().sharesWith(item.name));
    EXPECT_TRUE(item.fullPath.folderPart().sharesWith(folder));

    // A copy for a pair shares every text; a move hands them over.
    _DUVA_SYNC_ITEM copy = item.withoutChildren();
    EXPECT_TRUE(copy.name.sharesWith(item.name));
    EXPECT_EQ(copy.fullPath, item.fullPath);
    _DUVA_SYNC_ITEM moved = std::move(item).withoutChildren();
    EXPECT_TRUE(moved.name.sharesWith(copy.name));
    EXPECT_EQ(moved.relativePath, u"d001/f0001.txt");
    EXPECT_TRUE(item.name.empty());
    EXPECT_TRUE(item.fullPath.empty());
}

// An arena's texts read as their own, share on copy, and outlive the arena; long texts get
// blocks of their own.
TEST(TextArena, TextsOutliveTheArenaAndEachOther) {
    std::vector<SharedText> kept;
    const std::u16string longText(20000, u'x');
    {
        TextArena arena;
        for (int i = 0; i < 20000; ++i) kept.push_back(arena.make(u"name" + std::u16string(1, char16_t(u'a' + i % 26))));
        kept.push_back(arena.make(longText));
        EXPECT_TRUE(arena.make(u"").empty());
    }
    EXPECT_EQ(kept[0], u"namea");
    EXPECT_EQ(kept[19999], u"namef");   // 19999 % 26 == 5
    EXPECT_EQ(kept.back(), longText);
    SharedText copy = kept[1];
    EXPECT_TRUE(copy.sharesWith(kept[1]));
    // Dropped in another order than made, each block goes with its last text (the leak check
    // and the address checks see the rest).
    for (std::size_t i = 0; i < kept.size(); i += 2) kept[i].clear();
    EXPECT_EQ(kept[1], u"nameb");
    kept.clear();
    EXPECT_EQ(copy, u"nameb");
}

// Items made on one thread are copied, moved and dropped on others; the last holder of a text
// frees it (the sanitizers see a race or a use after free).
TEST(SharedText, CopiesAndReleasesOnManyThreads) {
    const SharedText folder(u"/data/d001/");
    std::vector<SyncItemList> lists(4);
    TextArena arena;
    for (int i = 0; i < 2000; ++i) {
        _DUVA_SYNC_ITEM item;
        // Half of the names from one arena block, whose count all threads then share.
        const std::u16string name = u"f" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
        item.name = i % 2 ? arena.make(name) : SharedText(name);
        item.fullPath = ItemPath(folder, item.name);
        lists[i % 4].push_back(std::move(item));
    }
    std::vector<std::thread> threads;
    std::vector<std::size_t> seen(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            SyncItemList mine = std::move(lists[t]);
            std::vector<_DUVA_SYNC_ITEM> copies;
            for (_DUVA_SYNC_ITEM& item : mine) {
                copies.push_back(item.withoutChildren());
                copies.push_back(std::move(item).withoutChildren());
            }
            mine.clear();
            for (const _DUVA_SYNC_ITEM& c : copies) seen[t] += c.fullPath.size();
        });
    }
    for (std::thread& t : threads) t.join();
    for (std::size_t n : seen) EXPECT_EQ(n, 500u * 2 * 13);
    EXPECT_EQ(folder, u"/data/d001/");
}

} // namespace
