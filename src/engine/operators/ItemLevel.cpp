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

} // namespace

ItemLevel orderedLevel(const SyncItemList& items) { return orderedLevel(items, pathLess); }

HRESULT checkRelativePaths(const SyncItemList& items, std::u16string_view parentRelative) {
    // Below a parent already found safe, what follows it is all that is left to check: a deep
    // tree costs no more per item than a flat one.
    const std::size_t skip = parentRelative.empty() ? 0 : parentRelative.size() + 1;
    for (const _DUVA_SYNC_ITEM& it : items) {
        const std::u16string_view rel = it.relativePath;
        if (!extendsParent(rel, parentRelative) || !platform::path::isSafeRelative(rel.substr(skip)))
            return hresultFromWin32(win32::ERROR_INVALID_NAME);
        if (!it.children.empty()) {
            HRESULT hr = checkRelativePaths(it.children, it.relativePath);
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

} // namespace engine
