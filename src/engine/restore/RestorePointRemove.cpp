// Deleting restore points, keeping descriptions of points whose server part is still there,
// and freeing local space.
#include <algorithm>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "engine/restore/IRestoreServer.h"
#include "engine/restore/RestoreInternal.h"
#include "engine/restore/RestorePoint.h"
#include "platform/fs/Copy.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/RootFolder.h"
#include "platform/fs/Tree.h"
#include "platform/path/Path.h"
#include "platform/text/Format.h"

namespace p = platform::path;
using restore_detail::isMissing;
using restore_detail::resolvePath;

namespace {

// The kept-description numbering gives up after this many names.
constexpr unsigned kMaxKeptNames = 10000;

} // namespace

HRESULT CRestorePoint::localPointFolder(std::u16string& folder) const {
    folder.clear();
    const std::u16string_view ext = kExtension;
    std::u16string_view description = descriptionPath_;
    if (description.size() <= ext.size() || description.substr(description.size() - ext.size()) != ext)
        return E_ACCESSDENIED;
    std::u16string name = p::name(description.substr(0, description.size() - ext.size()));
    if (!p::isPlainName(name)) return E_ACCESSDENIED;

    std::u16string parent;
    HRESULT hr = resolvePath(p::parent(description), parent);
    if (FAILED(hr)) return hr;
    std::u16string root, realRoot;
    hr = getRestoreRoot(root);
    if (SUCCEEDED(hr)) hr = resolvePath(root, realRoot);
    if (FAILED(hr)) return hr;
    if (p::isInside(parent, realRoot)) {
        folder = p::join(parent, name);
        return S_OK;
    }
    std::u16string remain, realRemain;
    if (SUCCEEDED(getRemainFolder(remain)) && SUCCEEDED(resolvePath(remain, realRemain)) && parent == realRemain)
        return S_OK;  // a kept description: its folder went when it was kept
    return E_ACCESSDENIED;
}

namespace {

// A tree delete as the shell reports it: a missing tree is no failure.
HRESULT treeDeleteResult(HRESULT hr) {
    if (SUCCEEDED(hr) || isMissing(hr)) return S_OK;
    return folderShellOpFailed(static_cast<std::uint32_t>(hr) & 0xFFFFu);
}

} // namespace

HRESULT CRestorePoint::removeFolderTree(std::u16string_view path) { return treeDeleteResult(platform::fs::deleteTree(path)); }

HRESULT CRestorePoint::removeFolderTree(const platform::fs::RootFolder& root, std::u16string_view rel) {
    return treeDeleteResult(platform::fs::deleteTree(root, rel));
}

HRESULT CRestorePoint::_backupRemain() const {
    std::u16string remain;
    HRESULT hr = getRemainFolder(remain);
    if (SUCCEEDED(hr)) hr = restore_detail::ensureFolder(remain);
    if (FAILED(hr)) return hr;

    const std::u16string name = p::name(descriptionPath_);
    const std::size_t cut = name.size() >= kExtension.size() ? name.size() - kExtension.size() : name.size();
    platform::fs::CopyOptions options;
    options.replace = false;
    // Each name is taken atomically: two keepers never write one file.
    options.nextName = [&](unsigned attempt) -> std::u16string {
        if (attempt > kMaxKeptNames) return {};
        return p::join(remain, name.substr(0, cut) + platform::format(u" (%d)", attempt) + name.substr(cut));
    };
    return platform::fs::copyFile(descriptionPath_, p::join(remain, name), options);
}

HRESULT CRestorePoint::remove(bool withServer, IRestoreServer* server, bool noKeep) {
    const char16_t* const method = u" (CRestorePoint::remove)";
    // Settled before anything is deleted anywhere.
    std::u16string folder;
    RETURN_IF_FAILED(method, localPointFolder(folder));
    const bool kept = folder.empty();

    if (withServer && server) {
        std::u16string onServer;
        HRESULT hr = serverPath(onServer);
        if (SUCCEEDED(hr)) hr = server->deleteRecusiveFileFolder(onServer);
        if (SUCCEEDED(hr)) hr = server->addRestoreSize(remoteBytes_, 1);
        RETURN_IF_FAILED(method, hr);
    } else if (remoteBytes_ != 0 && !noKeep && !kept) {
        RETURN_IF_FAILED(method, _backupRemain());
    }

    if (!kept) RETURN_IF_FAILED(method, removeFolderTree(folder));
    RETURN_IF_FAILED(method, platform::fs::removeFile(descriptionPath_));
    // A kept description's local bytes were counted out when its point was removed.
    if (!kept && localBytes_ != 0) adjustCurrentSize(-static_cast<std::int64_t>(localBytes_));
    return S_OK;
}

void CRestorePoint::removeRestorePoint(std::uint32_t taskNo) {
    RestorePointList points;
    HRESULT hr = loadRestorePoint(points, taskNo);
    if (FAILED(hr)) {
        LOG_FAILED(u" (CRestorePoint::removeRestorePoint)", hr);
        return;
    }
    for (CRestorePoint& point : points) {
        // A point whose description cannot be kept stays, so that its server part is not forgotten.
        hr = point.remove(false, nullptr, false);
        if (FAILED(hr)) LOG_FAILED(u" (CRestorePoint::removeRestorePoint)", hr);
    }
}

HRESULT CRestorePoint::releaseSpace(std::uint64_t bytes) {
    RestorePointList points;
    HRESULT hr = loadAllRestorePoint(points);
    if (FAILED(hr)) return hr;
    while (bytes > 0 && !points.empty()) {
        CRestorePoint& oldest = points.front();
        RETURN_IF_FAILED(u" (CRestorePoint::releaseSpace)", oldest.remove(false, nullptr, false));
        bytes -= std::min(bytes, oldest.localBytes());
        points.pop_front();
    }
    return S_OK;
}
