#pragma once
// The order of converted item lists and folder lists. File names compare exactly, as the
// file system compares them; mail folder paths and subjects compare with a to z folded to
// A to Z. Either way the texts then compare as UTF-16 code units, and the sort is stable.
#include <string_view>

#include "common/records/SyncItem.h"
#include "common/records/FolderItem.h"

enum class NameOrder { Exact, FoldAsciiCase };

// Compares two texts in the given order: <0, 0, >0.
int compareNames(std::u16string_view a, std::u16string_view b, NameOrder order);
// The same for two paths, without joining their parts when they share their folder's.
int compareNames(const ItemPath& a, const ItemPath& b, NameOrder order);
// True when `a` goes before `b`: by full path; on equal paths, when `b` is a mail item, a
// message before a folder and of two messages the later one first.
bool itemGoesBefore(const _DUVA_SYNC_ITEM& a, const _DUVA_SYNC_ITEM& b, NameOrder order);
// Sorts one level of a list (children are sorted when they are converted).
void sortItemList(SyncItemList& items, NameOrder order);
// Sorts folders by name.
void sortFolderList(FolderItemList& folders, NameOrder order);
