// The server part of a remote task's restore points.
#include <algorithm>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "engine/restore/IRestoreServer.h"
#include "dataio/RemotePath.h"
#include "engine/restore/RestoreInternal.h"
#include "engine/restore/RestorePoint.h"
#include "platform/path/Path.h"

namespace p = platform::path;
using restore_detail::isOfHost;

namespace {

void keepOfHost(RestorePointList& points, std::u16string_view hostPrefix) {
    points.remove_if([hostPrefix](const CRestorePoint& point) { return !isOfHost(point.remotePath(), hostPrefix); });
}

} // namespace

HRESULT CRestorePoint::serverPath(std::u16string& path) const {
    if (!remote_path::isRemote(remotePath_)) return E_INVALIDARG;
    std::size_t slash = remotePath_.find(u'\\', 2);
    if (slash == std::u16string::npos || slash + 1 >= remotePath_.size()) return E_INVALIDARG;
    path = remotePath_.substr(slash + 1);
    return S_OK;
}

HRESULT CRestorePoint::createRemotePoint(std::u16string_view hostText, IRestoreServer* server) {
    auto fail = [](HRESULT hr) { return LOG_FAILED(u" (CRestorePoint::createRemotePoint)", hr); };
    if (!server) return fail(E_POINTER);
    std::u16string root;
    HRESULT hr = server->getRestoreRoot(root);
    if (FAILED(hr)) return fail(hr);
    std::u16string onServer = p::join(root, relativeName_);
    remotePath_ = std::u16string(hostText) + u"\\" + onServer;
    _DUVA_SYNC_ITEM folder;
    folder.fullPath = onServer;
    hr = server->createFolder(folder, 1);
    if (FAILED(hr)) return fail(hr);
    return S_OK;
}

HRESULT CRestorePoint::cleanInvalidRestorePoint(std::u16string_view hostPrefix, IRestoreServer* server,
                                                std::uint64_t& localFreed, std::uint64_t& remoteFreed) {
    auto fail = [](HRESULT hr) { return LOG_FAILED(u" (CRestorePoint::cleanInvalidRestorePoint)", hr); };
    if (!server) return fail(E_POINTER);
    RestorePointList points;
    HRESULT hr = loadAllRestorePoint(points);
    if (FAILED(hr)) return fail(hr);
    keepOfHost(points, hostPrefix);
    for (CRestorePoint& point : points) {
        std::u16string onServer;
        std::int32_t exists = 0;
        hr = point.serverPath(onServer);
        if (SUCCEEDED(hr)) hr = server->checkRestorePointExist(onServer, exists);
        if (FAILED(hr)) return fail(hr);
        if (exists) continue;
        if (SUCCEEDED(point.remove(false, nullptr, true))) localFreed += point.localBytes();
    }

    RestorePointList kept;
    std::u16string remain;
    if (FAILED(getRemainFolder(remain)) || FAILED(enumRestorePoint(remain, kept))) return S_OK;
    keepOfHost(kept, hostPrefix);
    for (CRestorePoint& point : kept)
        if (SUCCEEDED(point.remove(true, server, false))) remoteFreed += point.remoteBytes();
    return S_OK;
}

HRESULT CRestorePoint::releaseServerSpace(std::u16string_view hostPrefix, std::uint64_t bytes,
                                          IRestoreServer* server) {
    auto fail = [](HRESULT hr) { return LOG_FAILED(u" (CRestorePoint::releaseServerSpace)", hr); };
    if (!server) return fail(E_POINTER);
    RestorePointList points;
    HRESULT hr = loadAllRestorePoint(points);
    if (FAILED(hr)) return fail(hr);
    keepOfHost(points, hostPrefix);
    while (bytes > 0 && !points.empty()) {
        CRestorePoint& oldest = points.front();
        hr = oldest.remove(true, server, false);
        if (FAILED(hr)) return fail(hr);
        bytes -= std::min(bytes, oldest.remoteBytes());
        points.pop_front();
    }
    return S_OK;
}
