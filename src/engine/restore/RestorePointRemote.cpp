// The server part of a remote task's restore points.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <vector>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "engine/restore/IRestoreServer.h"
#include "dataio/RemotePath.h"
#include "engine/restore/RestoreInternal.h"
#include "engine/restore/RestorePoint.h"
#include "platform/fs/Listing.h"
#include "platform/fs/RootFolder.h"
#include "platform/path/Path.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"

namespace p = platform::path;
using restore_detail::isMissing;
using restore_detail::isOfHost;
using restore_detail::isStampName;

namespace {

// The stamps the kept descriptions name ("<stamp>.REP", "<stamp> (2).REP", ...): their server
// parts go with them, counted out of the server's size. False when they cannot be read.
bool keptStamps(std::set<std::u16string>& stamps) {
    std::u16string remain;
    if (FAILED(CRestorePoint::getRemainFolder(remain))) return false;
    std::vector<platform::fs::DirEntry> entries;
    const HRESULT hr = platform::fs::listFolder(remain, entries);
    if (isMissing(hr)) return true;
    if (FAILED(hr)) return false;
    for (const auto& entry : entries) {
        const std::size_t digits = entry.name.find_first_not_of(u"0123456789");
        if (digits != 0 && digits != std::u16string::npos) stamps.insert(entry.name.substr(0, digits));
    }
    return true;
}

// Whether a point folder of the task may still be wanted: its description is here (loadable or
// not), or a run holds its folder here. When not, `lock` holds that folder, if there is one, so
// no run takes its stamp meanwhile.
bool pointWanted(const platform::fs::RootFolder& taskFolder, const std::u16string& stamp, platform::UniqueFd& lock) {
    if (!taskFolder.valid()) return false;
    const std::string name = platform::toUtf8(stamp);
    struct stat st{};
    if (::fstatat(taskFolder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return restore_detail::pointFolderInUse(taskFolder.fd(), name, lock);
    if (errno != ENOENT) return true;
    // No folder here: only its description could want it.
    if (::fstatat(taskFolder.fd(), (name + ".REP").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    return errno != ENOENT;
}

// The task's point folders on the server that nothing here wants: a run died while it saved
// copies into them, before its description was written (their bytes were never counted there).
void removeServerLeftovers(std::uint32_t taskNo, IRestoreServer& server) {
    const char16_t* const method = u" (CRestorePoint::loadRestorePoint)";
    std::u16string root, localRoot;
    if (FAILED(LOG_IF_FAILED(method, server.getRestoreRoot(root))) ||
        FAILED(LOG_IF_FAILED(method, CRestorePoint::getRestoreRoot(localRoot))))
        return;
    const std::u16string taskPart = platform::format(u"%04d", taskNo);
    platform::fs::RootFolder taskFolder;
    HRESULT hr = platform::fs::RootFolder::open(p::join(localRoot, taskPart), taskFolder);
    if (FAILED(hr) && !isMissing(hr)) {
        LOG_FAILED(method, hr);
        return;
    }
    std::set<std::u16string> kept;
    if (!keptStamps(kept)) return;
    const std::u16string onServer = p::join(root, taskPart);
    std::vector<std::u16string> names;
    // A task without points there yet has no folder there.
    hr = server.getSubFolders(onServer, names);
    if (isMissing(hr)) return;
    if (FAILED(LOG_IF_FAILED(method, hr))) return;
    for (const std::u16string& name : names) {
        if (!isStampName(name) || kept.count(name) != 0) continue;
        platform::UniqueFd lock;
        if (pointWanted(taskFolder, name, lock)) continue;
        const std::u16string leftover = p::join(onServer, name);
        hr = server.deleteRecusiveFileFolder(leftover);
        LOG_WRN(method, u"Removed a point folder on the server without description: %s (%x)", leftover,
                static_cast<unsigned>(hr));
        if (FAILED(hr)) return;
    }
}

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

HRESULT CRestorePoint::loadRestorePoint(RestorePointList& points, std::uint32_t taskNo, IRestoreServer* server) {
    // The points here first: their leftovers go, and what is left names what the server keeps.
    const HRESULT hr = loadRestorePoint(points, taskNo);
    if (server) removeServerLeftovers(taskNo, *server);
    return hr;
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
