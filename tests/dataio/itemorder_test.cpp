#include <gtest/gtest.h>

#include "dataio/ItemOrder.h"
#include "platform/text/Utf.h"

namespace {

_DUVA_SYNC_ITEM item(std::u16string path, std::int32_t kind = 0, std::uint64_t ticks = 0, std::u16string entryId = u"") {
    _DUVA_SYNC_ITEM i;
    i.fullPath = std::move(path);
    i.kind = kind;
    i.time = KVFILETIME::fromTicks(ticks);
    i.entryId = std::move(entryId);
    return i;
}

std::vector<std::u16string> order(SyncItemList items, NameOrder o) {
    sortItemList(items, o);
    std::vector<std::u16string> out;
    for (auto& i : items) out.push_back(i.fullPath + (i.entryId.empty() ? u"" : u"#" + i.entryId));
    return out;
}

} // namespace

TEST(ItemOrder, FileNamesCompareAsExactCodeUnits) {
    SyncItemList items{item(u"/r/b.txt"), item(u"/r/C", 1), item(u"/r/A.txt"), item(u"/r/a.txt"),
                       item(u"/r/\u00e9"),  item(u"/r/Z"),    item(u"/r/_x")};
    EXPECT_EQ(order(items, NameOrder::Exact),
              (std::vector<std::u16string>{u"/r/A.txt", u"/r/C", u"/r/Z", u"/r/_x", u"/r/a.txt", u"/r/b.txt",
                                           u"/r/\u00e9"}));
    // Mail names fold a..z only: A.txt, b.txt, C as the mail rule has it; é is not folded.
    SyncItemList mail{item(u"S\\b"), item(u"S\\C"), item(u"S\\A"), item(u"S\\\u00e9"), item(u"S\\\u00c9")};
    EXPECT_EQ(order(mail, NameOrder::FoldAsciiCase),
              (std::vector<std::u16string>{u"S\\A", u"S\\b", u"S\\C", u"S\\\u00c9", u"S\\\u00e9"}));
}

// Long names with equal starts: the first differing code unit decides wherever it lies, by its
// value (not by its bytes), and a name that is the start of another comes first.
TEST(ItemOrder, ExactOrderDecidedByTheFirstDifferingCodeUnitAtAnyPosition) {
    const std::u16string base = u"abcdefghijklmnop";
    for (std::size_t at = 0; at < base.size(); ++at) {
        SCOPED_TRACE(at);
        std::u16string low = base, high = base;
        low[at] = u'\u00ff';    // bytes ff 00
        high[at] = u'\u0100';   // bytes 00 01: more as a code unit, less byte by byte
        EXPECT_LT(compareNames(low, high, NameOrder::Exact), 0);
        EXPECT_GT(compareNames(high, low, NameOrder::Exact), 0);
        EXPECT_LT(compareNames(base.substr(0, at), base, NameOrder::Exact), 0);
        EXPECT_GT(compareNames(base, base.substr(0, at), NameOrder::Exact), 0);
    }
    EXPECT_EQ(compareNames(base, base, NameOrder::Exact), 0);
    EXPECT_EQ(compareNames(u"", u"", NameOrder::Exact), 0);
}

TEST(ItemOrder, EqualMailPathsPutMessagesFirstAndLaterMessagesFirst) {
    SyncItemList items{
        item(u"S\\x", 1, 0, u"F1"),      // a folder
        item(u"S\\x", 0, 100, u"M1"),    // an older message
        item(u"S\\x", 0, 300, u"M2"),    // the latest message
        item(u"S\\x", 0, 100, u"M3"),    // as old as M1: stable
        item(u"S\\a", 0, 1, u"M4"),
    };
    EXPECT_EQ(order(items, NameOrder::FoldAsciiCase),
              (std::vector<std::u16string>{u"S\\a#M4", u"S\\x#M2", u"S\\x#M1", u"S\\x#M3", u"S\\x#F1"}));
    // Items without entry ids (files) with equal paths keep their order.
    SyncItemList files{item(u"/p", 1, 0), item(u"/p", 0, 5)};
    EXPECT_EQ(order(files, NameOrder::Exact), (std::vector<std::u16string>{u"/p", u"/p"}));
    sortItemList(files, NameOrder::Exact);
    EXPECT_EQ(files.front().kind, 1);
}

TEST(ItemOrder, FoldersByName) {
    FolderItemList folders;
    for (const char16_t* n : {u"b", u"C", u"a", u"B"}) {
        _DUVA_FOLDER_ITEM f;
        f.name = n;
        folders.push_back(f);
    }
    auto names = [](const FolderItemList& l) {
        std::vector<std::u16string> out;
        for (auto& f : l) out.push_back(f.name);
        return out;
    };
    FolderItemList exact = folders;
    sortFolderList(exact, NameOrder::Exact);
    EXPECT_EQ(names(exact), (std::vector<std::u16string>{u"B", u"C", u"a", u"b"}));
    sortFolderList(folders, NameOrder::FoldAsciiCase);
    EXPECT_EQ(names(folders), (std::vector<std::u16string>{u"a", u"b", u"B", u"C"}));
    EXPECT_EQ(compareNames(u"abc", u"abcd", NameOrder::Exact), -1);
    EXPECT_EQ(compareNames(u"ABC", u"abc", NameOrder::FoldAsciiCase), 0);
}
