#pragma once
// One folder level of an item list as the pairing walks see it.
#include <string_view>
#include <vector>

#include "common/records/SyncItem.h"
#include "platform/error/HResult.h"

namespace engine {

// The level's items in the walk's key order: relative paths by UTF-16 code units, exactly.
// Costs one pass when the list already is in that order.
std::vector<const _DUVA_SYNC_ITEM*> orderedLevel(const SyncItemList& items);

// Each relative path must stay inside the folder it is joined to and extend its parent's
// ('/' separated); the whole tree is checked. 0x8007007B (invalid name) for the first that does not.
HRESULT checkRelativePaths(const SyncItemList& items, std::u16string_view parentRelative);

} // namespace engine
