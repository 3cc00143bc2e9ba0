/*
 * Copies one mail message between stores on this PC and on sharing servers, with the route chosen
 * by which ends are remote. From server to server the work stays on that one server. The other
 * routes pass through a message file, exported or fetched first unless the source already is one,
 * and then imported at the target. A failing step ends the copy with its code, so the target gets
 * its new entry id only after the import succeeded.
 */
#include "dataio/remote/P2PMevro.h"

#include "common/log/DebugLog.h"
#include "dataio/remote/RemoteRoute.h"
#include "dataio/remote/TransferFile.h"
#include "net/ConnectionManager.h"
#include "platform/fs/FileInfo.h"
#include "platform/path/Path.h"

namespace {

// The file name of every message put into a server's transfer folder.
constexpr const char16_t* kServerMessageFile = u"Temp.msg";

// A restore copies back from a saved message file; mail paths never start at the file
// system's root.
bool isMessageFile(const std::u16string& path) {
    // The empty test comes first because front() on an empty string is undefined.
    return !path.empty() && path.front() == platform::path::kSep && platform::fs::exists(path) &&
           !platform::fs::isFolder(path);
}

} // namespace

CP2PMevro::CP2PMevro(CConnectionManager* manager, RestoreRoots roots)
    : CP2PDataIO(manager, WIRE_DATA_MAIL, u"CP2PMevro") {
    constexpr const char16_t* kMethod = u" (CP2PMevro::CP2PMevro)";
    try {
        local_ = std::make_unique<CMevro>(std::move(roots));
    } catch (HRESULT hr) {
        throw LOG_FAILED(kMethod, hr);
    }
}

CP2PMevro::~CP2PMevro() = default;

HRESULT CP2PMevro::copyItem(const _DUVA_SYNC_ITEM& source, _DUVA_SYNC_ITEM& target, std::int32_t) {
    constexpr const char16_t* kMethod = u" (CP2PMevro::copyItem)";
    const bool fromServer = isRemotePath(source.fullPath), toServer = isRemotePath(target.fullPath);
    std::u16string sourceHost, sourceRest, targetHost, targetRest, entryId;
    if (fromServer) RETURN_IF_FAILED(kMethod, splitRemote(source.fullPath, sourceHost, sourceRest));
    if (toServer) RETURN_IF_FAILED(kMethod, splitRemote(target.fullPath, targetHost, targetRest));

    if (fromServer && toServer) {
        // A message file on the server (a restore from the server's restore point).
        if (sourceHost != targetHost) return LOG_FAILED(kMethod, E_FAIL);
        // Here sourceRest is the message file's path on that server, so nothing crosses to this PC
        // and no transfer file is needed.
        RETURN_IF_FAILED(kMethod, manager_->importServerEmail(sourceRest, remote_route::onServer(target, targetRest),
                                                              entryId));
        target.entryId = entryId;
        return S_OK;
    }

    // Lives until copyItem returns, through _upload too, so its destructor removes the file on
    // success and failure alike. A saved message file used directly has another name and stays.
    CTransferFile transfer;
    RETURN_IF_FAILED(kMethod, transfer.prepare());
    if (toServer) {
        RETURN_IF_FAILED(kMethod, _upload(source, target, targetHost, targetRest, transfer.file()));
        return S_OK;
    }
    std::u16string file = source.fullPath;
    if (fromServer) {
        std::u16string onServer;
        // The server exports to a file on its own side and reports that path in onServer, which
        // getFile then fetches.
        RETURN_IF_FAILED(kMethod, manager_->exportServerEmail(remote_route::onServer(source, sourceRest), onServer));
        RETURN_IF_FAILED(kMethod, manager_->getFile(sourceHost, transfer.file(), onServer));
        file = transfer.file();
    } else if (!isMessageFile(file)) {
        // The export takes the path without extension, and the import below reads the same path
        // with ".msg" added.
        RETURN_IF_FAILED(kMethod, local_->exportMSG(source, transfer.base()));
        file = transfer.file();
    }
    RETURN_IF_FAILED(kMethod, local_->importMSG(target.fullPath, file, entryId));
    target.entryId = entryId;
    return S_OK;
}

HRESULT CP2PMevro::_upload(const _DUVA_SYNC_ITEM& source, _DUVA_SYNC_ITEM& target, const std::u16string& host,
                           const std::u16string& rest, const std::u16string& transferFile) {
    constexpr const char16_t* kMethod = u" (CP2PMevro::copyItem)";
    // Without the folder a check of the remote mail folder named, there is nowhere to put it.
    if (transferFolder_.empty()) return LOG_FAILED(kMethod, E_FAIL);
    std::u16string file = source.fullPath;
    if (!isMessageFile(file)) {
        // Cuts the four characters of ".msg", so "Temp-01.msg" gives the export "Temp-01";
        // transferFile must therefore end in that extension.
        const std::u16string base = transferFile.substr(0, transferFile.size() - 4);
        RETURN_IF_FAILED(kMethod, local_->exportMSG(source, base));
        file = transferFile;
    }
    const std::u16string onServer = transferFolder_ + u"/" + kServerMessageFile;
    RETURN_IF_FAILED(kMethod, manager_->putFile(host, file, onServer));
    std::u16string entryId;
    // Imports from the very path the body was put at, so the put has to succeed first.
    RETURN_IF_FAILED(kMethod, manager_->importServerEmail(onServer, remote_route::onServer(target, rest), entryId));
    target.entryId = entryId;
    return S_OK;
}

