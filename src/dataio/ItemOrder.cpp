/*
 * Puts converted item and folder lists in order. Both sorts rest on compareNames, which looks for
 * the first differing code unit and, when one text is the start of the other, puts the shorter
 * first. Items whose full paths are equal are then told apart by itemGoesBefore, using entry id,
 * kind and time.
 */
#include "dataio/ItemOrder.h"

#include <cstdint>
#include <cstring>

namespace {

char16_t fold(char16_t c, NameOrder order) {
    // Folding goes up to capitals, so "_" (0x5F) sorts after every letter: "ab" goes before "a_",
    // while Exact puts "a_" first.
    return (order == NameOrder::FoldAsciiCase && c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
}

} // namespace

int compareNames(std::u16string_view a, std::u16string_view b, NameOrder order) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = 0;
    if (order == NameOrder::Exact) {
        // Equal code units four at a time: listings sort many names with long equal starts.
        for (; i + 4 <= n; i += 4) {
            std::uint64_t x, y;
            std::memcpy(&x, a.data() + i, sizeof x);
            std::memcpy(&y, b.data() + i, sizeof y);
            // Only equality is read from the blocks, as the integers' byte order need not match
            // code unit order; the loop below finds the differing unit.
            if (x != y) break;
        }
    }
    for (; i < n; ++i) {
        char16_t x = fold(a[i], order), y = fold(b[i], order);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compareNames(const ItemPath& a, const ItemPath& b, NameOrder order) {
    // Paths of one folder share its part: only their own parts need comparing.
    if (a.folderPart() == b.folderPart()) return compareNames(a.ownPart(), b.ownPart(), order);
    return compareNames(a.str(), b.str(), order);
}

bool itemGoesBefore(const _DUVA_SYNC_ITEM& a, const _DUVA_SYNC_ITEM& b, NameOrder order) {
    int c = compareNames(a.fullPath, b.fullPath, order);
    if (c != 0) return c < 0;
    if (b.entryId.empty()) return false;
    if (a.kind == 0 && b.kind != 0) return true;
    // Strictly later: for equal times both directions must answer false, as a sort requires.
    if (a.kind == 0 && b.kind == 0) return a.time.ticks() > b.time.ticks();
    return false;
}

void sortItemList(SyncItemList& items, NameOrder order) {
    items.sort([order](const _DUVA_SYNC_ITEM& a, const _DUVA_SYNC_ITEM& b) { return itemGoesBefore(a, b, order); });
}

void sortFolderList(FolderItemList& folders, NameOrder order) {
    folders.sort([order](const _DUVA_FOLDER_ITEM& a, const _DUVA_FOLDER_ITEM& b) {
        return compareNames(a.name, b.name, order) < 0;
    });
}
