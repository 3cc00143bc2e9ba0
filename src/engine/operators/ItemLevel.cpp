#include "engine/operators/ItemLevel.h"

#include "platform/path/Path.h"

namespace engine {

namespace {

bool pathLess(const _DUVA_SYNC_ITEM* a, const _DUVA_SYNC_ITEM* b) { return a->relativePath < b->relativePath; }

bool extendsParent(std::u16string_view rel, std::u16string_view parent) {
    if (parent.empty()) return true;
    return rel.size() > parent.size() + 1 && rel.substr(0, parent.size()) == parent &&
           rel[parent.size()] == platform::path::kSep;
}

// Safe and below its parent. A path that shares its folder part, the parent and a separator,
// needs only its own part looked at: the parent was checked already.
bool safeBelow(const ItemPath& rel, std::u16string_view parent) {
    const std::u16string_view folder = rel.folderPart();
    if (!parent.empty() && folder.size() == parent.size() + 1 && folder.back() == platform::path::kSep &&
        folder.substr(0, parent.size()) == parent)
        return platform::path::isSafeRelative(rel.ownPart());
    const std::u16string whole = rel.str();
    const std::size_t skip = parent.empty() ? 0 : parent.size() + 1;
    return extendsParent(whole, parent) && platform::path::isSafeRelative(std::u16string_view(whole).substr(skip));
}

} // namespace

ItemLevel orderedLevel(const SyncItemList& items) { return orderedLevel(items, pathLess); }
MovableItemLevel orderedLevel(SyncItemList& items) { return orderedLevel(items, pathLess); }

HRESULT checkRelativePaths(const SyncItemList& items, std::u16string_view parentRelative) {
    // Below a parent already found safe, what follows it is all that is left to check: a deep
    // tree costs no more per item than a flat one.
    for (const _DUVA_SYNC_ITEM& it : items) {
        if (!safeBelow(it.relativePath, parentRelative)) return hresultFromWin32(win32::ERROR_INVALID_NAME);
        if (!it.children.empty()) {
            HRESULT hr = checkRelativePaths(it.children, it.relativePath.str());
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

} // namespace engine
