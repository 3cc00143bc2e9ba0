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

// The client's restore points whose server part is on the host.
HRESULT loadPointsOfHost(std::u16string_view hostPrefix, RestorePointList& points) {
    HRESULT hr = CRestorePoint::loadAllRestorePoint(points);
    if (SUCCEEDED(hr)) keepOfHost(points, hostPrefix);
    return hr;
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
    const char16_t* const method = u" (CRestorePoint::createRemotePoint)";
    if (!server) return LOG_FAILED(method, E_POINTER);
    std::u16string root;
    RETURN_IF_FAILED(method, server->getRestoreRoot(root));
    std::u16string onServer = p::join(root, relativeName_);
    remotePath_ = std::u16string(hostText) + u"\\" + onServer;
    _DUVA_SYNC_ITEM folder;
    folder.fullPath = onServer;
    RETURN_IF_FAILED(method, server->createFolder(folder, 1));
    return S_OK;
}

HRESULT CRestorePoint::cleanInvalidRestorePoint(std::u16string_view hostPrefix, IRestoreServer* server,
                                                std::uint64_t& localFreed, std::uint64_t& remoteFreed) {
    const char16_t* const method = u" (CRestorePoint::cleanInvalidRestorePoint)";
    if (!server) return LOG_FAILED(method, E_POINTER);
    RestorePointList points;
    RETURN_IF_FAILED(method, loadPointsOfHost(hostPrefix, points));
    for (CRestorePoint& point : points) {
        std::u16string onServer;
        std::int32_t exists = 0;
        HRESULT hr = point.serverPath(onServer);
        if (SUCCEEDED(hr)) hr = server->checkRestorePointExist(onServer, exists);
        RETURN_IF_FAILED(method, hr);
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
    const char16_t* const method = u" (CRestorePoint::releaseServerSpace)";
    if (!server) return LOG_FAILED(method, E_POINTER);
    RestorePointList points;
    RETURN_IF_FAILED(method, loadPointsOfHost(hostPrefix, points));
    while (bytes > 0 && !points.empty()) {
        CRestorePoint& oldest = points.front();
        RETURN_IF_FAILED(method, oldest.remove(true, server, false));
        bytes -= std::min(bytes, oldest.remoteBytes());
        points.pop_front();
    }
    return S_OK;
}
