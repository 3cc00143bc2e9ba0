#pragma once
// Rebuilds an item tree from records that arrive depth first, each folder before its children:
// every item goes under the folder whose relative path is its own up to the last separator
// ('/' for files, '\' for mail), found through an index of the folders placed so far.
//
// The records come from a peer, so each one is checked first: its relative path must stay
// inside whatever it is joined to, and its name must be the last component of that path.
#include <string>
#include <unordered_map>

#include "common/records/SyncItem.h"
#include "platform/error/HResult.h"

class CItemListBuilder {
public:
    CItemListBuilder(SyncItemList& list, char16_t separator) : list_(list), separator_(separator) {}

    // 0; E_INVALIDARG for an item that fails the check; E_PARENT_NOT_FOUND when no folder with
    // the item's parent path came before it. The item is kept only on success.
    HRESULT insertItemByPath(_DUVA_SYNC_ITEM&& item);

    // The check alone.
    static bool isAcceptable(const _DUVA_SYNC_ITEM& item, char16_t separator);

private:
    void remember(_DUVA_SYNC_ITEM& placed);

    SyncItemList& list_;
    char16_t separator_;
    std::unordered_map<std::u16string, _DUVA_SYNC_ITEM*> folders_;
};
