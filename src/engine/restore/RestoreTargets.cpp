#include "engine/restore/RestoreTargets.h"

#include "dataio/RemotePath.h"
#include "engine/restore/RestoreInternal.h"
#include "engine/restore/RestorePoint.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace p = platform::path;

namespace {

std::u16string_view trimmed(std::u16string_view folder, char16_t sep) {
    while (folder.size() > 1 && folder.back() == sep) folder.remove_suffix(1);
    return folder;
}

// `path` lies strictly below `folder`.
bool liesBelow(std::u16string_view path, std::u16string_view folder, char16_t sep) {
    folder = trimmed(folder, sep);
    if (folder.empty()) return false;
    const bool rootFolder = folder.size() == 1 && folder[0] == sep;
    const std::size_t restAt = rootFolder ? 1 : folder.size() + 1;
    if (path.size() <= restAt || path.find(u'\0') != std::u16string_view::npos) return false;
    std::u16string_view head = path.substr(0, folder.size());
    if (!rootFolder && path[folder.size()] != sep) return false;
    if (sep == p::kSep) {
        if (head != folder) return false;
        return p::isSafeRelative(path.substr(restAt));
    }
    // Mail folder names compare without regard to case; a subject may hold anything.
    return platform::equalsNoCase(head, folder);
}

bool savedCopyInPoint(const CRestorePoint& point, std::u16string_view source) {
    if (remote_path::isRemote(source))
        return !point.remotePath().empty() && liesBelow(source, point.remotePath(), p::kSep);
    const std::u16string_view description = point.descriptionPath();
    const std::u16string_view ext = CRestorePoint::kExtension;
    if (description.size() <= ext.size() || description.substr(description.size() - ext.size()) != ext) return false;
    return liesBelow(source, description.substr(0, description.size() - ext.size()), p::kSep);
}

} // namespace

HRESULT checkRestorePairs(const CRestorePoint& point, const SyncPairList& pairs, std::u16string_view folder1,
                          std::u16string_view folder2, char16_t separator) {
    for (const _DUVA_SYNC_PAIR& pair : pairs) {
        const std::u16string& target = pair.target.fullPath;
        if (!liesBelow(target, folder1, separator) && !liesBelow(target, folder2, separator)) return E_ACCESSDENIED;
        const bool fromCopy = pair.action == SYNC_ACTION_CREATE || pair.action == SYNC_ACTION_OVERWRITE;
        if (fromCopy && !savedCopyInPoint(point, pair.source.fullPath)) return E_ACCESSDENIED;
    }
    return S_OK;
}

HRESULT extractTargetPath(std::u16string_view destination, std::u16string_view name, std::u16string& target) {
    if (!p::isPlainName(name) || destination.empty()) return E_ACCESSDENIED;
    target = p::join(destination, name);
    return S_OK;
}
