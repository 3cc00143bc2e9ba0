#pragma once
// One folder level of an item list as the pairing walks see it, and the merge of two levels.
#include <algorithm>
#include <string_view>
#include <vector>

#include "common/records/SyncItem.h"
#include "platform/error/HResult.h"

namespace engine {

using ItemLevel = std::vector<const _DUVA_SYNC_ITEM*>;
// The same over a list that the walk consumes: its items move into the pairs.
using MovableItemLevel = std::vector<_DUVA_SYNC_ITEM*>;

// The level's items in the order `before` (two item pointers) gives. A list from another PC may
// come in any order; one that already is in order costs one pass.
template <class List, class Before>
auto orderedLevel(List& items, Before before) {
    std::vector<decltype(&*items.begin())> level;
    level.reserve(items.size());
    for (auto& it : items) level.push_back(&it);
    if (!std::is_sorted(level.begin(), level.end(), before)) std::stable_sort(level.begin(), level.end(), before);
    return level;
}

// The file walks' order and pairing: relative paths by UTF-16 code units, exactly.
inline int compareRelativePaths(const _DUVA_SYNC_ITEM& a, const _DUVA_SYNC_ITEM& b) {
    return a.relativePath.compare(b.relativePath);
}
ItemLevel orderedLevel(const SyncItemList& items);
MovableItemLevel orderedLevel(SyncItemList& items);

// Merges two levels that are each in the order of `compare` (two items: < 0, 0 or > 0). Of the
// two current items, the one that compares lower stands alone (onlyA or onlyB) and only its
// cursor moves; two that compare equal form one pair (both) and both cursors move. Each call
// gives a result code; the first failing one ends the merge with it.
template <class Level, class Compare, class OnlyA, class OnlyB, class Both>
HRESULT mergeLevels(const Level& a, const Level& b, Compare compare, OnlyA onlyA, OnlyB onlyB, Both both) {
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() || j != b.end()) {
        const int order = j == b.end() ? -1 : i == a.end() ? 1 : compare(**i, **j);
        HRESULT hr;
        if (order < 0)
            hr = onlyA(**i++);
        else if (order > 0)
            hr = onlyB(**j++);
        else
            hr = both(**i++, **j++);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Each relative path must stay inside the folder it is joined to and extend its parent's
// ('/' separated); the whole tree is checked. 0x8007007B (invalid name) for the first that does not.
HRESULT checkRelativePaths(const SyncItemList& items, std::u16string_view parentRelative);

} // namespace engine
