// The merge of two ordered levels that every pairing walk runs: which branch each item reaches,
// in which order, and where a failing branch ends it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ResultCodes.h"
#include "engine/operators/ItemLevel.h"

namespace {

SyncItemList items(std::initializer_list<const char16_t*> names) {
    SyncItemList list;
    for (const char16_t* n : names) {
        list.emplace_back();
        list.back().relativePath = n;
    }
    return list;
}

std::string text(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Runs the merge and writes one word per call: "a:x", "b:y" or "x=y".
using Compare = int (*)(const _DUVA_SYNC_ITEM&, const _DUVA_SYNC_ITEM&);

HRESULT merge(const SyncItemList& a, const SyncItemList& b, Compare compare, std::vector<std::string>& calls,
              const std::string& failAt = "") {
    const auto record = [&](std::string call) {
        calls.push_back(call);
        return call == failAt ? E_SYNC_BAD_ACTION : S_OK;
    };
    return engine::mergeLevels(
        engine::orderedLevel(a), engine::orderedLevel(b), compare,
        [&](const _DUVA_SYNC_ITEM& x) { return record("a:" + text(x.relativePath)); },
        [&](const _DUVA_SYNC_ITEM& y) { return record("b:" + text(y.relativePath)); },
        [&](const _DUVA_SYNC_ITEM& x, const _DUVA_SYNC_ITEM& y) {
            return record(text(x.relativePath) + "=" + text(y.relativePath));
        });
}

// Equal names pair only when they are "k" (a stand-in for two folders); any other equal name
// stands alone on the first side, as a mail walk's older message does.
int pairOnlyK(const _DUVA_SYNC_ITEM& a, const _DUVA_SYNC_ITEM& b) {
    const int c = engine::compareRelativePaths(a, b);
    if (c != 0 || a.relativePath == u"k") return c;
    return -1;
}

TEST(MergeLevels, EachItemReachesOneBranchInKeyOrder) {
    struct Case {
        SyncItemList a, b;
        std::vector<std::string> calls;
    } cases[] = {
        {items({}), items({}), {}},
        {items({u"m", u"c"}), items({}), {"a:c", "a:m"}},
        {items({}), items({u"z", u"d"}), {"b:d", "b:z"}},
        {items({u"a", u"c", u"e"}), items({u"b", u"c", u"f"}), {"a:a", "b:b", "c=c", "a:e", "b:f"}},
        // Code units, not letters: 'B' (0x42) before 'a' (0x61).
        {items({u"a"}), items({u"B"}), {"b:B", "a:a"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        EXPECT_EQ(merge(c.a, c.b, engine::compareRelativePaths, calls), S_OK);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(MergeLevels, AnEqualKeyThatIsNoPairMovesOnlyTheCursorOfTheItemThatStandsAlone) {
    std::vector<std::string> calls;
    EXPECT_EQ(merge(items({u"k", u"m", u"m"}), items({u"k", u"m"}), pairOnlyK, calls), S_OK);
    EXPECT_EQ(calls, (std::vector<std::string>{"k=k", "a:m", "a:m", "b:m"}));
}

TEST(MergeLevels, TheFirstFailingBranchEndsTheMergeWithItsCode) {
    std::vector<std::string> calls;
    EXPECT_EQ(merge(items({u"a", u"c"}), items({u"b", u"d"}), engine::compareRelativePaths, calls, "b:b"),
              E_SYNC_BAD_ACTION);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:a", "b:b"}));
}

} // namespace
