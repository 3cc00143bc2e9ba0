#include "wire/ItemListBuilder.h"

#include "common/ResultCodes.h"
#include "platform/path/Path.h"

bool CItemListBuilder::isAcceptable(const _DUVA_SYNC_ITEM& item, char16_t separator) {
    const std::u16string rel = item.relativePath.str();
    const std::size_t cut = rel.rfind(separator);
    const std::u16string_view last = cut == std::u16string::npos ? std::u16string_view(rel)
                                                                 : std::u16string_view(rel).substr(cut + 1);
    if (item.name != last) return false;
    // A message's last component is its subject, which may be anything a subject can be; only
    // the folders above it name places.
    if (separator == u'\\' && !item.isFolder()) {
        return cut == std::u16string::npos ||
               platform::path::isSafeRelative(std::u16string_view(rel).substr(0, cut), separator);
    }
    return platform::path::isSafeRelative(rel, separator);
}

HRESULT CItemListBuilder::insertItemByPath(_DUVA_SYNC_ITEM&& item) {
    if (!isAcceptable(item, separator_)) return E_INVALIDARG;
    const std::u16string rel = item.relativePath.str();
    const std::size_t cut = rel.rfind(separator_);
    SyncItemList* into = &list_;
    if (cut != std::u16string::npos) {
        auto parent = folders_.find(rel.substr(0, cut));
        if (parent == folders_.end()) return E_PARENT_NOT_FOUND;
        into = &parent->second->children;
    }
    into->push_back(std::move(item));
    remember(into->back());
    return S_OK;
}

void CItemListBuilder::remember(_DUVA_SYNC_ITEM& placed) {
    // The first folder of a path is the one later items find, as a walk in order would.
    if (placed.isFolder()) folders_.emplace(placed.relativePath, &placed);
}
