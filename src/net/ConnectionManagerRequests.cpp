// One function per request of the catalogue: pack, exchange, unpack.
#include <functional>

#include "common/ProductNames.h"
#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "net/ConnectionManager.h"
#include "net/LocalNames.h"
#include "net/NetworkHelper.h"
#include "net/WireEndpoint.h"
#include "platform/lock/NamedMutex.h"
#include "platform/path/Path.h"
#include "wire/DataPacker.h"
#include "wire/PackageTypes.h"

namespace {

// The code of a pair for the data type; 0 for a data type that is neither.
std::uint8_t pick(std::int32_t dataType, std::uint8_t files, std::uint8_t mail) {
    return dataType == WIRE_DATA_FILES ? files : dataType == WIRE_DATA_MAIL ? mail : 0;
}

// The replies that carry one string.
HRESULT readStringReply(const _PACKAGE& reply, std::u16string& text) {
    CPayloadReader in(reply.payload);
    return CDataPacker::unpackString(in, text);
}

} // namespace

HRESULT CConnectionManager::_simpleRequest(const char16_t* method, std::uint8_t request, std::uint8_t replyType,
                                           const std::function<HRESULT(CDataPacker&)>& fill) {
    CDataPacker payload;
    RETURN_IF_FAILED(method, fill(payload));
    _PACKAGE reply;
    return _exchange(method, request, payload, replyType, 0, NetworkHelper::kNoLimit, reply);
}

HRESULT CConnectionManager::getSubFolders(std::int32_t dataType, std::u16string path, FolderItemList& folders) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::getSubFolders)";
    std::uint8_t request = pick(dataType, path.empty() ? PKG_SHARE_FOLDERS_REQUEST : PKG_FOLDERS_REQUEST,
                                PKG_EMAIL_FOLDERS_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    CDataPacker payload;
    RETURN_IF_FAILED(kMethod, payload.packString(path));
    _PACKAGE reply;
    const std::uint8_t expected = request == PKG_SHARE_FOLDERS_REQUEST ? PKG_SHARE_FOLDERS_REPLY : PKG_FOLDERS_REPLY;
    RETURN_IF_FAILED(kMethod, _exchange(kMethod, request, payload, expected, 0, NetworkHelper::kNoLimit, reply));
    CPayloadReader in(reply.payload);
    FolderItemList read;
    HRESULT hr = CDataPacker::unpackFolderList(in, read);
    if (FAILED(hr)) {
        disconnect();
        return LOG_FAILED(kMethod, hr);
    }
    folders.splice(folders.end(), read);
    return S_OK;
}

HRESULT CConnectionManager::getItemList(std::u16string path, SyncItemList& items, std::int32_t dataType) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::getItemList)";
    std::uint8_t request = pick(dataType, PKG_ITEM_LIST_REQUEST, PKG_EMAIL_ITEM_LIST_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    CDataPacker payload;
    RETURN_IF_FAILED(kMethod, payload.packString(path));
    LOG_INF(kMethod, u"GetItemList\r\n");
    _PACKAGE reply;
    RETURN_IF_FAILED(kMethod, _exchange(kMethod, request, payload, PKG_ITEM_LIST_REPLY, 0, NetworkHelper::kNoLimit, reply));
    CPayloadReader in(reply.payload);
    SyncItemList read;
    HRESULT hr = CDataPacker::unpackItemList(in, read, dataType == WIRE_DATA_MAIL ? u'\\' : platform::path::kSep);
    if (FAILED(hr)) {
        // A list that cannot be read whole must not be used at all; the stream may be sound, but
        // a server that sends such a list is not trusted with the next request either.
        disconnect();
        return LOG_FAILED(kMethod, hr);
    }
    items.splice(items.end(), read);
    LOG_INF(kMethod, u"ItemListReply\r\n");
    return S_OK;
}

HRESULT CConnectionManager::deleteItem(const _DUVA_SYNC_ITEM& item, std::int32_t dataType) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::deleteItem)";
    std::uint8_t request = pick(dataType, PKG_DELETE_ITEM_REQUEST, PKG_EMAIL_DELETE_ITEM_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    return _simpleRequest(kMethod, request, PKG_DELETE_ITEM_REPLY, [&](CDataPacker& p) { return p.packItem(item); });
}

HRESULT CConnectionManager::backupItem(const _DUVA_SYNC_ITEM& item, const std::u16string& restorePointName,
                                       std::int32_t dataType, _DUVA_BACKUP_INFO& info) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::backupItem)";
    std::uint8_t request = pick(dataType, PKG_BACKUP_ITEM_REQUEST, PKG_EMAIL_BACKUP_ITEM_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    CDataPacker payload;
    HRESULT hr = payload.packItem(item);
    if (SUCCEEDED(hr)) hr = payload.packString(restorePointName);
    RETURN_IF_FAILED(kMethod, hr);
    LOG_INF(kMethod, u"backupItem");
    _PACKAGE reply;
    RETURN_IF_FAILED(kMethod, _exchange(kMethod, request, payload, PKG_BACKUP_ITEM_REPLY, 12, NetworkHelper::kNoLimit, reply));
    CPayloadReader in(reply.payload);
    if (FAILED(hr = CDataPacker::unpackBackupReply(in, info))) {
        disconnect();
        return LOG_FAILED(kMethod, hr);
    }
    LOG_INF(kMethod, u"BackupItemReply\r\n");
    return S_OK;
}

HRESULT CConnectionManager::exportServerEmail(const _DUVA_SYNC_ITEM& item, std::u16string& messageFile) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::exportServerEmail)";
    CDataPacker payload;
    RETURN_IF_FAILED(kMethod, payload.packItem(item));
    _PACKAGE reply;
    RETURN_IF_FAILED(kMethod, _exchange(kMethod, PKG_EXPORT_EMAIL_REQUEST, payload, PKG_EXPORT_EMAIL_REPLY, 4,
                                        NetworkHelper::kNoLimit, reply));
    if (HRESULT hr = readStringReply(reply, messageFile); FAILED(hr)) {
        disconnect();
        return LOG_FAILED(kMethod, hr);
    }
    return S_OK;
}

HRESULT CConnectionManager::importServerEmail(const std::u16string& messageFile, const _DUVA_SYNC_ITEM& item,
                                              std::u16string& entryId) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::importServerEmail)";
    CDataPacker payload;
    HRESULT hr = payload.packString(messageFile);
    if (SUCCEEDED(hr)) hr = payload.packItem(item);
    RETURN_IF_FAILED(kMethod, hr);
    _PACKAGE reply;
    RETURN_IF_FAILED(kMethod, _exchange(kMethod, PKG_IMPORT_EMAIL_REQUEST, payload, PKG_IMPORT_EMAIL_REPLY, 4,
                                        NetworkHelper::kNoLimit, reply));
    if (FAILED(hr = readStringReply(reply, entryId))) {
        disconnect();
        return LOG_FAILED(kMethod, hr);
    }
    return S_OK;
}

HRESULT CConnectionManager::createFolder(const _DUVA_SYNC_ITEM& item, std::int32_t dataType) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::createFolder)";
    std::uint8_t request = pick(dataType, PKG_CREATE_FOLDER_REQUEST, PKG_EMAIL_CREATE_FOLDER_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    return _simpleRequest(kMethod, request, PKG_CREATE_FOLDER_REPLY, [&](CDataPacker& p) { return p.packItem(item); });
}

HRESULT CConnectionManager::deleteFolder(const _DUVA_SYNC_ITEM& item, std::int32_t dataType) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::deleteFolder)";
    std::uint8_t request = pick(dataType, PKG_DELETE_FOLDER_REQUEST, PKG_EMAIL_DELETE_FOLDER_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    return _simpleRequest(kMethod, request, PKG_DELETE_FOLDER_REPLY, [&](CDataPacker& p) { return p.packItem(item); });
}

HRESULT CConnectionManager::checkFolderExist(std::u16string path, std::int32_t& exists, std::int32_t dataType,
                                             std::u16string& transferFolder) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::checkFolderExist)";
    std::uint8_t request = pick(dataType, PKG_CHECK_FOLDER_EXIST_REQUEST, PKG_EMAIL_CHECK_FOLDER_EXIST_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    const bool mail = request == PKG_EMAIL_CHECK_FOLDER_EXIST_REQUEST;
    CDataPacker payload;
    RETURN_IF_FAILED(kMethod, payload.packString(path));
    _PACKAGE reply;
    RETURN_IF_FAILED(kMethod, _exchange(kMethod, request, payload,
                                        mail ? PKG_EMAIL_CHECK_FOLDER_EXIST_REPLY : PKG_LOCK_SHARE_FOLDER_REPLY,
                                        mail ? 8 : 4, NetworkHelper::kNoLimit, reply));
    CPayloadReader in(reply.payload);
    std::int32_t flag = 0;
    in.readInt32(flag);
    if (mail) {
        std::u16string folder;
        if (HRESULT hr = CDataPacker::unpackString(in, folder); FAILED(hr)) {
            disconnect();
            return LOG_FAILED(kMethod, hr);
        }
        transferFolder = folder;
    }
    exists = flag;
    LOG_INF(kMethod, u"CheckFolderExistReply\r\n");
    return S_OK;
}

HRESULT CConnectionManager::copyItem(const _DUVA_SYNC_ITEM& source, const _DUVA_SYNC_ITEM& target) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::copyItem)";
    return _simpleRequest(kMethod, PKG_COPY_ITEM_REQUEST, PKG_COPY_ITEM_REPLY, [&](CDataPacker& p) {
        HRESULT hr = p.packItem(source);
        return SUCCEEDED(hr) ? p.packItem(target) : hr;
    });
}

HRESULT CConnectionManager::setFileLastWriteTime(const _DUVA_SYNC_ITEM& item) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::setFileLastWriteTime)";
    return _simpleRequest(kMethod, PKG_SET_FILE_WRITE_TIME_REQUEST, PKG_SET_FILE_WRITE_TIME_REPLY,
                        [&](CDataPacker& p) { return p.packItem(item); });
}

HRESULT CConnectionManager::lockShareFolder(const std::u16string& path, std::int32_t dataType) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::lockShareFolder)";
    std::uint8_t request = pick(dataType, PKG_LOCK_SHARE_FOLDER_REQUEST, PKG_EMAIL_LOCK_SHARE_FOLDER_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    return _simpleRequest(kMethod, request, PKG_LOCK_SHARE_FOLDER_REPLY, [&](CDataPacker& p) { return p.packString(path); });
}

HRESULT CConnectionManager::unlockShareFolder(const std::u16string& path, std::int32_t dataType) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::unlockShareFolder)";
    std::uint8_t request = pick(dataType, PKG_UNLOCK_SHARE_FOLDER_REQUEST, PKG_EMAIL_UNLOCK_SHARE_FOLDER_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    return _simpleRequest(kMethod, request, PKG_UNLOCK_SHARE_FOLDER_REPLY,
                        [&](CDataPacker& p) { return p.packString(path); });
}

HRESULT CConnectionManager::addRestoreSize(std::uint64_t bytes, std::int32_t subtract) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::addRestoreSize)";
    LocalNames names;
    RETURN_IF_FAILED(kMethod, getLocalNames(names));
    CDataPacker payload;
    HRESULT hr = payload.packString(names.computer);
    if (SUCCEEDED(hr)) hr = payload.packString(names.user);
    if (SUCCEEDED(hr)) hr = payload.packUInt64(bytes);
    if (SUCCEEDED(hr)) hr = payload.packInt32(subtract);
    RETURN_IF_FAILED(kMethod, hr);

    // The restore points of this user change their sizes under the same lock.
    platform::lock::NamedMutex mutex;
    platform::lock::NamedMutex::Hold hold;
    bool existed = false;
    std::uint32_t err = platform::lock::NamedMutex::create(product::kRestoreSizeMutex, false, mutex, existed);
    if (err == 0) err = mutex.wait(hold, platform::lock::NamedMutex::kInfinite);
    RETURN_IF_FAILED(kMethod, hresultFromWin32(err));
    _PACKAGE reply;
    hr = _exchange(kMethod, PKG_ADD_RESTORE_SIZE_REQUEST, payload, PKG_ADD_RESTORE_SIZE_REPLY, 0, NetworkHelper::kNoLimit,
                   reply);
    hold.release();
    return hr;
}

HRESULT CConnectionManager::getRestoreSize(std::uint64_t& size) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::getRestoreSize)";
    LocalNames names;
    RETURN_IF_FAILED(kMethod, getLocalNames(names));
    CDataPacker payload;
    HRESULT hr = payload.packString(names.computer);
    if (SUCCEEDED(hr)) hr = payload.packString(names.user);
    RETURN_IF_FAILED(kMethod, hr);
    _PACKAGE reply;
    RETURN_IF_FAILED(kMethod, _exchange(kMethod, PKG_GET_RESTORE_SIZE_REQUEST, payload, PKG_GET_RESTORE_SIZE_REPLY, 8,
                                        NetworkHelper::kNoLimit, reply));
    CPayloadReader in(reply.payload);
    in.readUInt64(size);
    return S_OK;
}

HRESULT CConnectionManager::getRestoreRoot(std::u16string& path) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::getRestoreRoot)";
    LocalNames names;
    RETURN_IF_FAILED(kMethod, getLocalNames(names));
    CDataPacker none;
    _PACKAGE reply;
    RETURN_IF_FAILED(kMethod, _exchange(kMethod, PKG_GET_RESTORE_ROOT_REQUEST, none, PKG_GET_RESTORE_ROOT_REPLY, 4,
                                        NetworkHelper::kNoLimit, reply));
    std::u16string root;
    if (HRESULT hr = readStringReply(reply, root); FAILED(hr)) {
        disconnect();
        return LOG_FAILED(kMethod, hr);
    }
    path = root + u"/" + names.computer + u"/" + names.user;
    return S_OK;
}

HRESULT CConnectionManager::deleteRecusiveFileFolder(const std::u16string& path) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::deleteRecusiveFileFolder)";
    return _simpleRequest(kMethod, PKG_DELETE_RECURSIVE_FOLDER_REQUEST, PKG_DELETE_RECURSIVE_FOLDER_REPLY,
                        [&](CDataPacker& p) { return p.packString(path); });
}

HRESULT CConnectionManager::checkRestorePointExist(const std::u16string& path, std::int32_t& exists) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::checkRestorePointExist)";
    CDataPacker payload;
    RETURN_IF_FAILED(kMethod, payload.packString(path));
    _PACKAGE reply;
    RETURN_IF_FAILED(kMethod, _exchange(kMethod, PKG_CHECK_RESTORE_FOLDER_EXIST_REQUEST, payload,
                                        PKG_CHECK_RESTORE_FOLDER_EXIST_REPLY, 4, NetworkHelper::kNoLimit, reply));
    CPayloadReader in(reply.payload);
    in.readInt32(exists);
    return S_OK;
}

HRESULT CConnectionManager::putFile(std::u16string, std::u16string localPath, std::u16string serverPath) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::putFile)";
    auto socket = socket_.acquire();
    if (!socket) return LOG_FAILED(kMethod, hresultFromWin32(win32::WSAENOTSOCK));
    WireEndpoint ep{*socket, _probe()};
    bool intact = false;
    HRESULT hr = NetworkHelper::sendFile(localPath, ep, serverPath, intact);
    if (FAILED(hr)) {
        if (!intact) socket_.closeIf(socket);
        return LOG_FAILED(kMethod, hr);
    }
    return S_OK;
}

HRESULT CConnectionManager::getFile(std::u16string, std::u16string localPath, std::u16string serverPath,
                                    const platform::fs::CommitOptions& commit, std::u16string* written) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::getFile)";
    auto socket = socket_.acquire();
    if (!socket) return LOG_FAILED(kMethod, hresultFromWin32(win32::WSAENOTSOCK));
    WireEndpoint ep{*socket, _probe()};
    bool intact = false;
    std::u16string taken;
    HRESULT hr = NetworkHelper::getFile(serverPath, ep, localPath, commit, taken, intact);
    if (FAILED(hr)) {
        if (!intact) socket_.closeIf(socket);
        return LOG_FAILED(kMethod, hr);
    }
    if (written) *written = taken;
    return S_OK;
}
