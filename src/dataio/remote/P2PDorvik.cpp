#include "dataio/remote/P2PDorvik.h"

#include "common/log/DebugLog.h"
#include "dataio/remote/RemoteRoute.h"
#include "fileaccess/FileAccess.h"
#include "net/ConnectionManager.h"
#include "platform/fs/PendingFile.h"

namespace {

// Numbered names stop somewhere, as the local keep-both copy does.
constexpr unsigned kMaxNumberedName = 999999;

} // namespace

CP2PDorvik::CP2PDorvik(CConnectionManager* manager, RestoreRoots roots)
    : CP2PDataIO(manager, WIRE_DATA_FILES, u"CP2PDorvik") {
    constexpr const char16_t* kMethod = u" (CP2PDorvik::CP2PDorvik)";
    try {
        local_ = std::make_unique<CDorvik>(std::move(roots));
    } catch (HRESULT hr) {
        throw LOG_FAILED(kMethod, hr);
    }
    files_.reset(new (std::nothrow) CFileAccess);
    if (!files_) throw LOG_FAILED(kMethod, E_POINTER);
}

CP2PDorvik::~CP2PDorvik() = default;

HRESULT CP2PDorvik::copyItem(const _DUVA_SYNC_ITEM& source, _DUVA_SYNC_ITEM& target, std::int32_t copyRename) {
    constexpr const char16_t* kMethod = u" (CP2PDorvik::copyItem)";
    const bool fromServer = isRemotePath(source.fullPath), toServer = isRemotePath(target.fullPath);
    if (!fromServer && !toServer) return local_->copyItem(source, target, copyRename);

    std::u16string sourceHost, sourceRest, targetHost, targetRest;
    if (fromServer) RETURN_IF_FAILED(kMethod, splitRemote(source.fullPath, sourceHost, sourceRest));
    if (toServer) RETURN_IF_FAILED(kMethod, splitRemote(target.fullPath, targetHost, targetRest));

    if (fromServer && toServer) {
        if (sourceHost != targetHost) return E_FAIL;
        RETURN_IF_FAILED(kMethod, manager_->copyItem(remote_route::onServer(source, sourceRest),
                                                     remote_route::onServer(target, targetRest)));
        return S_OK;
    }

    if (fromServer) {
        platform::fs::CommitOptions commit;
        if (copyRename) {
            commit.replace = false;
            const std::u16string wanted = target.fullPath;
            commit.nextName = [wanted](unsigned n) {
                return n > kMaxNumberedName ? std::u16string() : remote_route::numberedName(wanted, n);
            };
        }
        std::u16string written;
        RETURN_IF_FAILED(kMethod, manager_->getFile(sourceHost, target.fullPath, sourceRest, commit, &written));
        // The file changed on the server since it was listed: what arrived is kept, as the
        // transfer took it, and the next run compares it again.
        std::uint64_t received = 0;
        if (SUCCEEDED(files_->getSize(written, received)) && received != source.size)
            LOG_WRN(kMethod, u"%s arrived with %llu bytes, listed with %llu", written, received, source.size);
        RETURN_IF_FAILED(kMethod, files_->setLastWriteTime(written, source.time));
        RETURN_IF_FAILED(kMethod, files_->setAttributes(written, source.attributes));
        return S_OK;
    }

    RETURN_IF_FAILED(kMethod, manager_->putFile(targetHost, source.fullPath, targetRest));
    // The new file takes the source's time and attributes, as a download and a local copy do.
    // An overwritten target's own time would leave it older than its source, to be copied
    // again by every run.
    _DUVA_SYNC_ITEM stamped = remote_route::onServer(target, targetRest);
    stamped.time = source.time;
    stamped.attributes = source.attributes;
    RETURN_IF_FAILED(kMethod, manager_->setFileLastWriteTime(stamped));
    return S_OK;
}
