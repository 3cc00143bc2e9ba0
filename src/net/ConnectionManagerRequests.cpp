// One function per request of the catalogue: pack, exchange, unpack.
#include "common/ProductNames.h"
#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "net/ConnectionManager.h"
#include "net/NetworkHelper.h"
#include "net/ReplyBound.h"
#include "net/WireEndpoint.h"
#include "platform/lock/NamedMutex.h"
#include "platform/path/Path.h"
#include "wire/DataPacker.h"
#include "wire/PackageTypes.h"

namespace {

// The code of a pair for the data type; 0 for a data type that is neither.
std::uint8_t pick(std::int32_t dataType, std::uint8_t files, std::uint8_t mail) {
    // Callers turn 0 into E_INVALIDARG before anything is sent. With dataType 2 the mail code
    // comes back, with 3 the result is 0.
    return dataType == WIRE_DATA_FILES ? files : dataType == WIRE_DATA_MAIL ? mail : 0;
}

auto packing(const _DUVA_SYNC_ITEM& item) {
    // The lambda keeps a reference, not a copy, so the item must outlive it. The callers here use
    // it up within their own _request call.
    return [&item](CDataPacker& p) { return p.packItem(item); };
}

auto packing(const std::u16string& text) {
    return [&text](CDataPacker& p) { return p.packString(text); };
}

// The computer and user names that the restore-size requests start with.
auto packingNames(const LocalNames& names) {
    // Holds the names by reference as well. Computer before user is the order the handshake packs
    // them in too.
    return [&names](CDataPacker& p) {
        HRESULT hr = p.packString(names.computer);
        return SUCCEEDED(hr) ? p.packString(names.user) : hr;
    };
}

} // namespace

HRESULT CConnectionManager::getSubFolders(std::int32_t dataType, std::u16string path, FolderItemList& folders) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::getSubFolders)";
    // Only the file side tells an empty path apart; mail uses its one request whether the path is
    // empty or not.
    std::uint8_t request = pick(dataType, path.empty() ? PKG_SHARE_FOLDERS_REQUEST : PKG_FOLDERS_REQUEST,
                                PKG_EMAIL_FOLDERS_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    // The shared folders have a reply code of their own, while a file path and mail are both
    // answered by PKG_FOLDERS_REPLY.
    const std::uint8_t reply = request == PKG_SHARE_FOLDERS_REQUEST ? PKG_SHARE_FOLDERS_REPLY : PKG_FOLDERS_REPLY;
    // Filled apart from the caller's list, so a reply that breaks off halfway leaves `folders` as
    // it was.
    FolderItemList read;
    const std::uint64_t budget = _listBudget();
    // The reply's bytes stay in memory while folders are made from them, so both count against one
    // budget: with a budget of 1000 and a reply of 300 bytes still to read, 700 are left for the
    // folders. The same budget bounds the reply itself.
    HRESULT hr = _request(
        kMethod, request, reply, 0, packing(path),
        [&](CPayloadReader& in) { return CDataPacker::unpackFolderList(in, read, budget - in.remaining()); },
        NetworkHelper::kNoLimit, budget);
    if (FAILED(hr)) return hr;
    // Appends by moving the nodes: what the caller already had in the list stays in front, and
    // nothing is copied.
    folders.splice(folders.end(), read);
    return S_OK;
}

HRESULT CConnectionManager::getItemList(std::u16string path, SyncItemList& items, std::int32_t dataType) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::getItemList)";
    std::uint8_t request = pick(dataType, PKG_ITEM_LIST_REQUEST, PKG_EMAIL_ITEM_LIST_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    // Mail folder paths are joined with a backslash on every platform, file paths with the
    // separator of the path library; the reader gets the one that fits its items.
    const char16_t separator = dataType == WIRE_DATA_MAIL ? u'\\' : platform::path::kSep;
    LOG_INF(kMethod, u"GetItemList\r\n");
    // A list that cannot be read whole is not used at all: a short list turns into deletions.
    SyncItemList read;
    // Its records become items as they arrive: what is held of its bytes is a piece at a time.
    const std::uint64_t budget = _listBudget();
    ItemListReader reader(read, separator, budget);
    // Goes through _raw instead of _request because _request holds the whole payload before its
    // reader runs. The checks that _reply makes on the type and on an error report are therefore
    // repeated in the lambda.
    HRESULT hr = _raw(kMethod, [&](const WireEndpoint& on, bool& intact) {
        // Stays false for a failed send, a reply cut short or one too long, so that _raw closes a
        // connection whose position in the stream is unknown.
        intact = false;
        CDataPacker payload;
        HRESULT sent = payload.packString(path);
        if (SUCCEEDED(sent)) sent = NetworkHelper::sendPackage(on, request, payload.data(), payload.length());
        if (FAILED(sent)) return sent;
        const std::uint32_t longest = reply_bound::replyLength(budget);
        std::uint8_t type = 0;
        HRESULT server = S_OK;
        HRESULT got = NetworkHelper::recvItemList(on, NetworkHelper::kNoLimit, longest, reply_bound::kTooLarge, reader,
                                                  type, server);
        if (got == reply_bound::kTooLarge) LOG_ERR(kMethod, u"A reply longer than %u bytes is refused", longest);
        if (FAILED(got)) return got;
        // A report that carries no failure would make the request look done without its reply.
        if (type == PKG_ERROR_REPORT) {
            // A report of E_NET_LOCKED, for example, returns that code and keeps the connection; a
            // report of S_OK becomes E_FAIL with `intact` false, and _raw closes it.
            intact = FAILED(server);   // read whole: the connection is in step
            return FAILED(server) ? server : E_FAIL;
        }
        // `intact` is still false on success, which does no harm: _raw looks at it only after a
        // failure.
        return type == PKG_ITEM_LIST_REPLY ? S_OK : E_FAIL;
    });
    if (FAILED(hr)) return hr;
    // Reached only when the whole list was read; on any failure the caller's list is unchanged.
    items.splice(items.end(), read);
    LOG_INF(kMethod, u"ItemListReply\r\n");
    return S_OK;
}

HRESULT CConnectionManager::deleteItem(const _DUVA_SYNC_ITEM& item, std::int32_t dataType) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::deleteItem)";
    std::uint8_t request = pick(dataType, PKG_DELETE_ITEM_REQUEST, PKG_EMAIL_DELETE_ITEM_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    // Files and mail differ in the request code only and share the reply code. The reply carries
    // nothing to read, so its arrival is the confirmation.
    return _request(kMethod, request, PKG_DELETE_ITEM_REPLY, 0, packing(item));
}

HRESULT CConnectionManager::backupItem(const _DUVA_SYNC_ITEM& item, const std::u16string& restorePointName,
                                       std::int32_t dataType, _DUVA_BACKUP_INFO& info) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::backupItem)";
    std::uint8_t request = pick(dataType, PKG_BACKUP_ITEM_REQUEST, PKG_EMAIL_BACKUP_ITEM_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    LOG_INF(kMethod, u"backupItem");
    // The reply must hold at least 12 bytes before unpackBackupReply sees it. That function writes
    // straight into `info`, so the caller should use `info` only after success.
    HRESULT hr = _request(
        kMethod, request, PKG_BACKUP_ITEM_REPLY, 12,
        [&](CDataPacker& p) {
            HRESULT packed = p.packItem(item);
            return SUCCEEDED(packed) ? p.packString(restorePointName) : packed;
        },
        [&](CPayloadReader& in) { return CDataPacker::unpackBackupReply(in, info); });
    if (FAILED(hr)) return hr;
    LOG_INF(kMethod, u"BackupItemReply\r\n");
    return S_OK;
}

HRESULT CConnectionManager::exportServerEmail(const _DUVA_SYNC_ITEM& item, std::u16string& messageFile) {
    // The least length of 4 turns away an empty reply before the string is unpacked.
    return _request(u" (CConnectionManager::exportServerEmail)", PKG_EXPORT_EMAIL_REQUEST, PKG_EXPORT_EMAIL_REPLY, 4,
                    packing(item), [&](CPayloadReader& in) { return CDataPacker::unpackString(in, messageFile); });
}

HRESULT CConnectionManager::importServerEmail(const std::u16string& messageFile, const _DUVA_SYNC_ITEM& item,
                                              std::u16string& entryId) {
    return _request(
        u" (CConnectionManager::importServerEmail)", PKG_IMPORT_EMAIL_REQUEST, PKG_IMPORT_EMAIL_REPLY, 4,
        [&](CDataPacker& p) {
            // The message file comes first and the item second; the two are packed without names,
            // so the order is part of the protocol.
            HRESULT packed = p.packString(messageFile);
            return SUCCEEDED(packed) ? p.packItem(item) : packed;
        },
        [&](CPayloadReader& in) { return CDataPacker::unpackString(in, entryId); });
}

HRESULT CConnectionManager::createFolder(const _DUVA_SYNC_ITEM& item, std::int32_t dataType) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::createFolder)";
    std::uint8_t request = pick(dataType, PKG_CREATE_FOLDER_REQUEST, PKG_EMAIL_CREATE_FOLDER_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    return _request(kMethod, request, PKG_CREATE_FOLDER_REPLY, 0, packing(item));
}

HRESULT CConnectionManager::deleteFolder(const _DUVA_SYNC_ITEM& item, std::int32_t dataType) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::deleteFolder)";
    std::uint8_t request = pick(dataType, PKG_DELETE_FOLDER_REQUEST, PKG_EMAIL_DELETE_FOLDER_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    return _request(kMethod, request, PKG_DELETE_FOLDER_REPLY, 0, packing(item));
}

HRESULT CConnectionManager::checkFolderExist(std::u16string path, std::int32_t& exists, std::int32_t dataType,
                                             std::u16string& transferFolder) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::checkFolderExist)";
    std::uint8_t request = pick(dataType, PKG_CHECK_FOLDER_EXIST_REQUEST, PKG_EMAIL_CHECK_FOLDER_EXIST_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    const bool mail = request == PKG_EMAIL_CHECK_FOLDER_EXIST_REQUEST;
    std::int32_t flag = 0;
    std::u16string folder;
    // The least length is 4 bytes for the flag, and for mail 4 more for the string after it. That
    // is why the result of readInt32 needs no check: a shorter reply never reaches the reader.
    HRESULT hr = _request(kMethod, request, mail ? PKG_EMAIL_CHECK_FOLDER_EXIST_REPLY : PKG_LOCK_SHARE_FOLDER_REPLY,
                          mail ? 8 : 4, packing(path), [&](CPayloadReader& in) {
                              in.readInt32(flag);
                              return mail ? CDataPacker::unpackString(in, folder) : S_OK;
                          });
    if (FAILED(hr)) return hr;
    // Both outputs are set only after the whole reply was read, and transferFolder is left alone
    // for files.
    exists = flag;
    if (mail) transferFolder = folder;
    LOG_INF(kMethod, u"CheckFolderExistReply\r\n");
    return S_OK;
}

HRESULT CConnectionManager::copyItem(const _DUVA_SYNC_ITEM& source, const _DUVA_SYNC_ITEM& target) {
    return _request(u" (CConnectionManager::copyItem)", PKG_COPY_ITEM_REQUEST, PKG_COPY_ITEM_REPLY, 0,
                    [&](CDataPacker& p) {
                        // Source before target: the packed items are told apart only by their
                        // place, so swapping them would turn the copy around.
                        HRESULT packed = p.packItem(source);
                        return SUCCEEDED(packed) ? p.packItem(target) : packed;
                    });
}

HRESULT CConnectionManager::setFileLastWriteTime(const _DUVA_SYNC_ITEM& item) {
    // Sends the same request that putFileStamped attaches to a body, here as an exchange of its
    // own for a file already on the server.
    return _request(u" (CConnectionManager::setFileLastWriteTime)", PKG_SET_FILE_WRITE_TIME_REQUEST,
                    PKG_SET_FILE_WRITE_TIME_REPLY, 0, packing(item));
}

HRESULT CConnectionManager::lockShareFolder(const std::u16string& path, std::int32_t dataType) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::lockShareFolder)";
    std::uint8_t request = pick(dataType, PKG_LOCK_SHARE_FOLDER_REQUEST, PKG_EMAIL_LOCK_SHARE_FOLDER_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    // The session must learn the outcome, since it is what a connection made again goes by when it
    // takes locks. Success records the path. E_NET_LOCKED drops the record for this data type, and
    // any other failure leaves the record as it was.
    HRESULT hr = _request(kMethod, request, PKG_LOCK_SHARE_FOLDER_REPLY, 0, packing(path));
    // A refused lock leaves this connection none; a connection made again takes a held one again.
    if (SUCCEEDED(hr))
        session_.locked(dataType, path);
    else if (hr == E_NET_LOCKED)
        session_.unlocked(dataType);
    return hr;
}

HRESULT CConnectionManager::unlockShareFolder(const std::u16string& path, std::int32_t dataType) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::unlockShareFolder)";
    std::uint8_t request = pick(dataType, PKG_UNLOCK_SHARE_FOLDER_REQUEST, PKG_EMAIL_UNLOCK_SHARE_FOLDER_REQUEST);
    if (!request) return LOG_FAILED(kMethod, E_INVALIDARG);
    // Forgotten before the request goes out: if the connection has to be made again first, the
    // resume must not take the very lock that is about to be given up. It stays forgotten even
    // when the request fails.
    session_.unlocked(dataType);
    return _request(kMethod, request, PKG_UNLOCK_SHARE_FOLDER_REPLY, 0, packing(path));
}

HRESULT CConnectionManager::addRestoreSize(std::uint64_t bytes, std::int32_t subtract) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::addRestoreSize)";
    LocalNames names;
    RETURN_IF_FAILED(kMethod, getLocalNames(names));
    // The restore points of this user change their sizes under the same lock.
    platform::lock::NamedMutex mutex;
    // Declared after the mutex, so it is destroyed first and lets go while the mutex still exists.
    // It lives until the function returns, which keeps the lock over the request and its reply.
    platform::lock::NamedMutex::Hold hold;
    bool existed = false;
    std::uint32_t err = platform::lock::NamedMutex::create(product::kRestoreSizeMutex, false, mutex, existed);
    // Waits without a time limit for another holder. This comes before _request takes the exchange
    // lock, so other threads can go on with their requests meanwhile, unless the caller has
    // hold().
    if (err == 0) err = mutex.wait(hold, platform::lock::NamedMutex::kInfinite);
    // Both steps report Win32 codes with 0 for success, which converts to S_OK and lets the
    // request go ahead.
    RETURN_IF_FAILED(kMethod, hresultFromWin32(err));
    return _request(kMethod, PKG_ADD_RESTORE_SIZE_REQUEST, PKG_ADD_RESTORE_SIZE_REPLY, 0, [&](CDataPacker& p) {
        // The order is computer, user, the 64-bit amount, then the 32-bit flag. The amount is
        // unsigned, so the direction travels in `subtract` and not as a negative number.
        HRESULT packed = packingNames(names)(p);
        if (SUCCEEDED(packed)) packed = p.packUInt64(bytes);
        return SUCCEEDED(packed) ? p.packInt32(subtract) : packed;
    });
}

HRESULT CConnectionManager::getRestoreSize(std::uint64_t& size) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::getRestoreSize)";
    LocalNames names;
    RETURN_IF_FAILED(kMethod, getLocalNames(names));
    // The least length of 8 is the size of the one 64-bit number that the reader takes.
    return _request(kMethod, PKG_GET_RESTORE_SIZE_REQUEST, PKG_GET_RESTORE_SIZE_REPLY, 8, packingNames(names),
                    [&](CPayloadReader& in) { return in.readUInt64(size) ? S_OK : E_FAIL; });
}

HRESULT CConnectionManager::getRestoreRoot(std::u16string& path) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::getRestoreRoot)";
    LocalNames names;
    RETURN_IF_FAILED(kMethod, getLocalNames(names));
    std::u16string root;
    // This request has no fields: nullptr makes an empty filler, and _request then sends an empty
    // payload.
    HRESULT hr = _request(kMethod, PKG_GET_RESTORE_ROOT_REQUEST, PKG_GET_RESTORE_ROOT_REPLY, 4, nullptr,
                          [&](CPayloadReader& in) { return CDataPacker::unpackString(in, root); });
    if (FAILED(hr)) return hr;
    // The server sends only its root; the rest is added here. With root "/srv/r", computer "PC1"
    // and user "me" the path is "/srv/r/PC1/me". It always uses "/", as it names a place on the
    // server, and `path` is set only on success.
    path = root + u"/" + names.computer + u"/" + names.user;
    return S_OK;
}

HRESULT CConnectionManager::deleteRecusiveFileFolder(const std::u16string& path) {
    return _request(u" (CConnectionManager::deleteRecusiveFileFolder)", PKG_DELETE_RECURSIVE_FOLDER_REQUEST,
                    PKG_DELETE_RECURSIVE_FOLDER_REPLY, 0, packing(path));
}

HRESULT CConnectionManager::checkRestorePointExist(const std::u16string& path, std::int32_t& exists) {
    // The least length of 4 covers the one 32-bit flag. S_OK only says that the server answered;
    // whether the restore point exists is in `exists`.
    return _request(u" (CConnectionManager::checkRestorePointExist)", PKG_CHECK_RESTORE_FOLDER_EXIST_REQUEST,
                    PKG_CHECK_RESTORE_FOLDER_EXIST_REPLY, 4, packing(path),
                    [&](CPayloadReader& in) { return in.readInt32(exists) ? S_OK : E_FAIL; });
}

HRESULT CConnectionManager::putFile(std::u16string, std::u16string localPath, std::u16string serverPath) {
    // The host is left unnamed because the open connection already decides which server receives
    // the file.
    return putFileFrom(NetworkHelper::fileAt(localPath), std::move(serverPath));
}

HRESULT CConnectionManager::putFileFrom(const SourceOpener& open, std::u16string serverPath) {
    // The lambda refers to the parameters directly, which holds because _raw runs it before
    // returning. Failures are logged as putFile, whichever of the two functions was called.
    return _raw(u" (CConnectionManager::putFile)", [&](const WireEndpoint& on, bool& intact) {
        return NetworkHelper::sendFileFrom(open, on, serverPath, intact);
    });
}

HRESULT CConnectionManager::getFile(std::u16string, std::u16string localPath, std::u16string serverPath,
                                    const platform::fs::CommitOptions& commit, std::u16string* written) {
    // `commit.replace` is needed twice: when the temp file is made, and again with the other
    // options when it is put in place.
    return getFileInto(NetworkHelper::pendingAt(localPath, commit.replace), std::move(serverPath), commit, written);
}

HRESULT CConnectionManager::getFileInto(const TargetMaker& make, std::u16string serverPath,
                                        const platform::fs::CommitOptions& commit, std::u16string* written) {
    // Collected in a local so that `written` changes only after success; the caller may pass null
    // when the path does not matter.
    std::u16string taken;
    HRESULT hr = _raw(u" (CConnectionManager::getFile)", [&](const WireEndpoint& on, bool& intact) {
        return NetworkHelper::getFileInto(serverPath, on, make, commit, taken, intact);
    });
    if (SUCCEEDED(hr) && written) *written = taken;
    return hr;
}

HRESULT CConnectionManager::getFileBody(const std::u16string& serverPath, int fd, std::uint64_t keepAtMost,
                                        std::uint64_t& size) {
    // `size` is handed straight to the exchange, so after a failure its value should not be relied
    // on.
    return _raw(u" (CConnectionManager::getFileBody)", [&](const WireEndpoint& on, bool& intact) {
        return NetworkHelper::getFileBody(serverPath, on, fd, keepAtMost, size, intact);
    });
}

HRESULT CConnectionManager::_raw(const char16_t* method, const RawExchange& exchange) {
    // Held for the whole transfer, so a long file keeps the requests of other threads waiting
    // until it ends or disconnect() breaks it off.
    std::lock_guard<std::recursive_mutex> one(exchange_);
    HRESULT none = S_OK;
    auto socket = _connection(none);
    if (!socket) return LOG_FAILED(method, none);
    WireEndpoint ep{*socket, _probe()};
    // Starts as false so that an exchange which fails before it has judged the stream counts as
    // out of step.
    bool intact = false;
    HRESULT hr = exchange(ep, intact);
    if (FAILED(hr)) {
        // A failure with the stream in step, such as one the server reported in full, keeps the
        // connection for the next request. Otherwise leftover bytes could be read as the next
        // reply, so the connection is closed and the cause kept.
        if (!intact) _closeAfter(socket, hr);
        return LOG_FAILED(method, hr);
    }
    return S_OK;
}
