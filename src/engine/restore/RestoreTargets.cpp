#include "engine/restore/RestoreTargets.h"

#include "dataio/RemotePath.h"
#include "engine/restore/RestoreInternal.h"
#include "engine/restore/RestorePoint.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/RootFolder.h"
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

// A folder of this PC that paths are resolved below, opened when first needed.
class Bound {
public:
    explicit Bound(std::u16string_view path) : path_(p::trimTrailing(path)) {}
    const std::u16string& path() const { return path_; }
    // The folders on the way to `path` below this one, as they are now: real folders or
    // missing, never a link; with `itself`, `path` must be no link either.
    HRESULT check(std::u16string_view path, bool itself) {
        std::u16string rel;
        if (!p::relative(path, path_, rel) || rel.empty()) return E_ACCESSDENIED;
        if (!root_.valid()) {
            HRESULT hr = platform::fs::RootFolder::open(path_, root_);
            if (FAILED(hr)) return hr;
        }
        HRESULT hr = root_.checkParents(rel);
        if (FAILED(hr) || !itself) return hr;
        platform::fs::FileInfo info;
        hr = platform::fs::getInfo(root_, rel, info);
        if (SUCCEEDED(hr) && info.isLink) return E_ACCESSDENIED;
        return S_OK;
    }

private:
    std::u16string path_;
    platform::fs::RootFolder root_;
};

} // namespace

HRESULT checkRestorePairs(const CRestorePoint& point, const SyncPairList& pairs, std::u16string_view folder1,
                          std::u16string_view folder2, char16_t separator) {
    const bool files = separator == p::kSep;
    std::u16string restoreRoot;
    if (files && FAILED(CRestorePoint::getRestoreRoot(restoreRoot))) return E_ACCESSDENIED;
    Bound bounds[2] = {Bound(folder1), Bound(folder2)};
    Bound saved(restoreRoot);
    for (const _DUVA_SYNC_PAIR& pair : pairs) {
        const std::u16string& target = pair.target.fullPath;
        const bool in1 = liesBelow(target, folder1, separator);
        if (!in1 && !liesBelow(target, folder2, separator)) return E_ACCESSDENIED;
        const bool fromCopy = pair.action == SYNC_ACTION_CREATE || pair.action == SYNC_ACTION_OVERWRITE;
        const std::u16string& source = pair.source.fullPath;
        if (fromCopy && !savedCopyInPoint(point, source)) return E_ACCESSDENIED;
        if (!files) continue;
        // Every folder on the way as it is now: a link there (made since the run, or named by
        // a crafted description) refuses the point before anything is done.
        if (!remote_path::isRemote(target) && FAILED(bounds[in1 ? 0 : 1].check(target, false))) return E_ACCESSDENIED;
        if (fromCopy && !remote_path::isRemote(source) && FAILED(saved.check(source, true))) return E_ACCESSDENIED;
    }
    return S_OK;
}

HRESULT extractTargetPath(std::u16string_view destination, std::u16string_view name, std::u16string& target) {
    if (!p::isPlainName(name) || destination.empty()) return E_ACCESSDENIED;
    target = p::join(destination, name);
    return S_OK;
}
