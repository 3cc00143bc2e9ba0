// The handlers of the file requests (and the file half of the pairs), each path through the
// path guard.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "engine/restore/RestorePoint.h"
#include "platform/error/Win32Error.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/PendingFile.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"
#include "server/core/PackageHandler.h"
#include "wire/DataPacker.h"
#include "net/NetworkHelper.h"
#include "wire/PackageTypes.h"

namespace p = platform::path;

namespace {

bool isMail(std::uint8_t type, std::uint8_t fileType) { return type != fileType; }

// The guard for an item's path, which it replaces by the resolved one.
HRESULT guardItemPath(PathGuardCache& guard, ItemPath& path, const std::vector<std::u16string>& roots, PathUse use) {
    std::u16string resolved;
    HRESULT hr = guard.guard(path.str(), roots, use, resolved);
    if (SUCCEEDED(hr)) path = resolved;
    return hr;
}

} // namespace

HRESULT CPackageHandler::putFailure(const ServerConnection& c, const std::u16string& resolved) {
    m_puts.release(c.id, resolved);
    return m_puts.takeFailure(c.id, resolved);
}

HRESULT CPackageHandler::rawTarget(ServerConnection& c, const _PACKAGE& package, PathUse use, GuardedPath& guarded,
                                   platform::UniqueFd& folder, std::u16string& name, bool* stampable) {
    if (package.payload.empty()) return E_INVALIDARG;
    std::u16string candidate;
    if (HRESULT hr = c.guard.resolve(widePath(package), candidate); FAILED(hr)) return hr;
    // The shares and the client's restore folder, else the connection's own mail files: a path
    // in both lies at one place either way.
    const HRESULT inFileRoots = c.guard.guardResolved(candidate, fileRoots(c), use, guarded);
    if (FAILED(inFileRoots) && FAILED(connectionMailPath(c, candidate, guarded))) return inFileRoots;
    if (stampable) *stampable = SUCCEEDED(inFileRoots);
    return c.guard.openParent(guarded, folder, name);
}

HRESULT CPackageHandler::handlePutFileRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handlePutFileRequest)";
    GuardedPath guarded;
    platform::UniqueFd folder;
    std::u16string name;
    bool stampable = false;
    HRESULT hr = rawTarget(c, package, PathUse::Write, guarded, folder, name, &stampable);
    platform::fs::PendingFile file;
    // The temp file is there before the first word: a target that cannot be made is refused
    // in that word and the connection stays. The wire carries no permissions: a replaced file
    // keeps its own, a new one is open to no more people than its folder.
    if (SUCCEEDED(hr)) hr = file.createInheritingAt(folder.get(), name);
    if (FAILED(hr)) return report(c, package.type, kMethod, hr);
    const WireEndpoint on{*c.socket, probe()};
    // A client that sent its next request with this body goes on without looking at this file:
    // "done" comes once the body is written, and the file goes in place with its batch; such a
    // client stamps what it puts, and a file in a share takes its name only with its stamp. One
    // that waits for "done" may look at once: the batch, this file last, is put in place first.
    return NetworkHelper::serveUploadInto(on, file, [&](platform::fs::PendingFile& written, std::uint64_t size) {
        const std::u16string key = guarded.full();
        int error = 0;
        const bool ahead = c.socket->wait(platform::net::WaitFor::Read, 0, error) == platform::net::WaitResult::Ready;
        c.stampsPuts = c.stampsPuts || ahead;
        const bool awaitsStamp = stampable && c.stampsPuts;
        m_puts.add(c.id, key, std::move(written), size, awaitsStamp);
        if (ahead || awaitsStamp) return S_OK;
        m_puts.complete();
        return m_puts.takeFailure(c.id, key);
    });
}

HRESULT CPackageHandler::handleGetFileRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleGetFileRequest)";
    GuardedPath guarded;
    platform::UniqueFd folder;
    std::u16string name;
    HRESULT hr = rawTarget(c, package, PathUse::Read, guarded, folder, name);
    if (SUCCEEDED(hr)) hr = putFailure(c, guarded.full());
    if (FAILED(hr)) return report(c, package.type, kMethod, hr);
    // The last name without following a link; a FIFO, socket or device is never opened.
    platform::UniqueFd file;
    hr = platform::fs::openRegularAt(folder.get(), name, false, file);
    if (FAILED(hr)) return report(c, package.type, kMethod, hr);
    const WireEndpoint on{*c.socket, probe()};
    return NetworkHelper::serveDownloadFrom(file.get(), on, NetworkHelper::stillAt(folder.get(), name));
}

HRESULT CPackageHandler::handleShareFoldersRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleShareFoldersRequest)";
    FolderItemList records;
    for (const std::u16string& folder : shareRoots()) {
        _DUVA_FOLDER_ITEM record;
        // A shared folder that cannot be read is left out.
        if (SUCCEEDED(c.dorvik->getFolderInfo(folder, record))) records.push_back(std::move(record));
    }
    CDataPacker reply;
    HRESULT hr = reply.packFolderList(records);
    return replyOrReport(c, package.type, kMethod, hr, PKG_SHARE_FOLDERS_REPLY, reply);
}

HRESULT CPackageHandler::handleFoldersRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleFoldersRequest)";
    std::u16string path;
    if (FAILED(readPath(package, path))) return report(c, package.type, kMethod, E_INVALIDARG);
    if (isMail(package.type, PKG_FOLDERS_REQUEST)) return mailFolders(c, path);
    FolderItemList records;
    if (!path.empty()) {
        std::u16string resolved;
        if (HRESULT hr = c.guard.guard(path, fileRoots(c), PathUse::Read, resolved); FAILED(hr))
            return report(c, package.type, kMethod, hr);
        // The reply carries what was listed; the listing's own result is not reported.
        c.dorvik->getSubFolders(resolved, records);
    }
    CDataPacker reply;
    HRESULT hr = reply.packFolderList(records);
    return replyOrReport(c, package.type, kMethod, hr, PKG_FOLDERS_REPLY, reply);
}

HRESULT CPackageHandler::handleItemListRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleItemListRequest)";
    std::u16string path;
    if (FAILED(readPath(package, path))) return report(c, package.type, kMethod, E_INVALIDARG);
    SyncItemList items;
    std::u16string from, asked;
    HRESULT hr;
    if (isMail(package.type, PKG_ITEM_LIST_REQUEST)) {
        std::lock_guard<std::mutex> hold(m_mailMutex);
        hr = m_pMevro->getItemList(path, items);
    } else {
        std::u16string resolved;
        hr = c.guard.guard(path, fileRoots(c), PathUse::Read, resolved);
        if (FAILED(hr)) return report(c, package.type, kMethod, hr);
        hr = c.dorvik->getItemList(resolved, items);
        // Full paths go as the client named the folder.
        asked = p::trimTrailing(path);
        from = resolved;
    }
    if (FAILED(hr)) return report(c, package.type, kMethod, hr);
    // Sent as it is packed: a large listing is never held twice.
    const std::size_t length = CDataPacker::itemTreeBytes(items, from, asked);
    if (length > kMaxPackagePayload) return report(c, package.type, kMethod, E_POINTER);
    const WireEndpoint on{*c.socket, probe()};
    hr = NetworkHelper::sendItemTree(on, PKG_ITEM_LIST_REPLY, items, length, from, asked);
    if (FAILED(hr)) return LOG_FAILED(kMethod, hr);
    return S_OK;
}

HRESULT CPackageHandler::itemRequest(ServerConnection& c, const _PACKAGE& package, const ItemRequest& request) {
    CPayloadReader in(package.payload);
    _DUVA_SYNC_ITEM item;
    if (FAILED(CDataPacker::unpackItem(in, item))) return report(c, package.type, request.method, E_INVALIDARG);
    HRESULT hr;
    if (package.type != request.fileType) {
        std::lock_guard<std::mutex> hold(m_mailMutex);
        hr = (m_pMevro.get()->*request.operation)(item);
    } else {
        hr = guardItemPath(c.guard, item.fullPath, fileRoots(c), request.use);
        if (SUCCEEDED(hr)) hr = putFailure(c, item.fullPath.str());
        if (FAILED(hr)) return report(c, package.type, request.method, hr);
        hr = (c.dorvik.get()->*request.operation)(item);
    }
    return replyOrReport(c, package.type, request.method, hr, request.replyType);
}

HRESULT CPackageHandler::handleDeleteItemRequest(ServerConnection& c, const _PACKAGE& package) {
    return itemRequest(c, package, {u" (CPackageHandler::handleDeleteItemRequest)", PKG_DELETE_ITEM_REQUEST, PathUse::Write,
                                    &CDataIO::deleteItem, PKG_DELETE_ITEM_REPLY});
}

HRESULT CPackageHandler::handleBackupItemRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleBackupItemRequest)";
    CPayloadReader in(package.payload);
    _DUVA_SYNC_ITEM item;
    std::u16string name;
    if (FAILED(CDataPacker::unpackItem(in, item)) || FAILED(CDataPacker::unpackString(in, name)))
        return report(c, package.type, kMethod, E_INVALIDARG);
    // The saved copy goes below the restore root, under the name: that must be the client's own
    // folder there.
    std::u16string root, own, saved;
    HRESULT hr = CRestorePoint::getSrvRestoreRoot(root);
    if (FAILED(hr)) return report(c, package.type, kMethod, hr);
    const bool mail = isMail(package.type, PKG_BACKUP_ITEM_REQUEST);
    const std::u16string target = mail ? p::join(root, name) : p::join(p::join(root, name), item.relativePath.str());
    if (FAILED(clientRestoreFolder(c, own)) || !p::isSafeRelative(name) ||
        FAILED(c.guard.guard(target, {own}, PathUse::Write, saved)))
        return report(c, package.type, kMethod, E_ACCESSDENIED);
    _DUVA_BACKUP_INFO info;
    if (mail) {
        std::lock_guard<std::mutex> hold(m_mailMutex);
        hr = m_pMevro->backupItem(item, name, info, 1);
    } else {
        if (FAILED(guardItemPath(c.guard, item.fullPath, fileRoots(c), PathUse::Read)))
            return report(c, package.type, kMethod, E_ACCESSDENIED);
        hr = c.dorvik->backupItem(item, name, info, 1);
    }
    if (FAILED(hr)) return report(c, package.type, kMethod, hr);
    CDataPacker reply;
    hr = reply.packBackupReply(info);
    return replyOrReport(c, package.type, kMethod, hr, PKG_BACKUP_ITEM_REPLY, reply);
}

HRESULT CPackageHandler::handleCreateFolderRequest(ServerConnection& c, const _PACKAGE& package) {
    // A folder that is there already is no change: a root itself may be named.
    return itemRequest(c, package, {u" (CPackageHandler::handleCreateFolderRequest)", PKG_CREATE_FOLDER_REQUEST,
                                    PathUse::Read, &CDataIO::createFolder, PKG_CREATE_FOLDER_REPLY});
}

HRESULT CPackageHandler::handleDeleteFolderRequest(ServerConnection& c, const _PACKAGE& package) {
    return itemRequest(c, package, {u" (CPackageHandler::handleDeleteFolderRequest)", PKG_DELETE_FOLDER_REQUEST,
                                    PathUse::Write, &CDataIO::deleteFolder, PKG_DELETE_FOLDER_REPLY});
}

HRESULT CPackageHandler::handleCheckFolderExistRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleCheckFolderExistRequest)";
    std::u16string path;
    if (FAILED(readPath(package, path))) return report(c, package.type, kMethod, E_INVALIDARG);
    if (isMail(package.type, PKG_CHECK_FOLDER_EXIST_REQUEST)) return mailCheckFolder(c, path);
    // Only a folder in a shared folder counts; anything else exists for nobody.
    std::int32_t exists = 0;
    std::u16string resolved;
    if (SUCCEEDED(c.guard.guard(path, shareRoots(), PathUse::Read, resolved))) {
        HRESULT hr = c.dorvik->checkFolderExist(resolved, exists);
        if (FAILED(hr)) return report(c, package.type, kMethod, hr);
    }
    CDataPacker reply;
    HRESULT hr = reply.packInt32(exists ? 1 : 0);
    return replyOrReport(c, package.type, kMethod, hr, PKG_LOCK_SHARE_FOLDER_REPLY, reply);
}

HRESULT CPackageHandler::handleCopyItemRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleCopyItemRequest)";
    CPayloadReader in(package.payload);
    _DUVA_SYNC_ITEM source, target;
    if (FAILED(CDataPacker::unpackItem(in, source)) || FAILED(CDataPacker::unpackItem(in, target)))
        return report(c, package.type, kMethod, E_INVALIDARG);
    if (isMail(package.type, PKG_COPY_ITEM_REQUEST)) return mailCopy(c, source, target);
    const std::vector<std::u16string> roots = fileRoots(c);
    HRESULT hr = guardItemPath(c.guard, source.fullPath, roots, PathUse::Read);
    if (SUCCEEDED(hr)) hr = guardItemPath(c.guard, target.fullPath, roots, PathUse::Write);
    if (SUCCEEDED(hr)) hr = putFailure(c, source.fullPath.str());
    if (SUCCEEDED(hr)) hr = putFailure(c, target.fullPath.str());
    if (FAILED(hr)) return report(c, package.type, kMethod, hr);
    hr = c.dorvik->copyItem(source, target, 0);
    return replyOrReport(c, package.type, kMethod, hr, PKG_COPY_ITEM_REPLY);
}

HRESULT CPackageHandler::handleSetFileWriteTimeRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleSetFileWriteTimeRequest)";
    CPayloadReader in(package.payload);
    _DUVA_SYNC_ITEM item;
    if (FAILED(CDataPacker::unpackItem(in, item))) return report(c, package.type, kMethod, E_INVALIDARG);
    GuardedPath guarded;
    HRESULT hr = c.guard.guard(item.fullPath.str(), fileRoots(c), PathUse::Read, guarded);
    // A file this connection put and that waits for its stamp takes it before its name.
    if (SUCCEEDED(hr)) hr = m_puts.stamp(c.id, guarded.full(), {item.time.ticks(), item.attributes});
    if (hr == S_OK) return sendEmpty(c, PKG_SET_FILE_WRITE_TIME_REPLY);
    if (SUCCEEDED(hr)) hr = putFailure(c, guarded.full());
    if (FAILED(hr)) return report(c, package.type, kMethod, hr);
    // Stamped in its folder below the root the guard found, with no link on the way.
    platform::UniqueFd folder;
    std::u16string name;
    if (guarded.relative.empty()) {
        // A root itself: in its parent, as the root-based operations act on it.
        platform::fs::RootFolder root;
        std::u16string rel;
        hr = openGuardedRoot(guarded, root, rel);
        std::string last;
        if (SUCCEEDED(hr)) hr = root.openParent(rel, folder, last);
        name = platform::fromUtf8(last);
    } else {
        hr = c.guard.openParent(guarded, folder, name);
    }
    // The attributes follow the time; that they could not be set is not the request's failure.
    HRESULT attributes = S_OK;
    if (SUCCEEDED(hr)) hr = platform::fs::stampAt(folder.get(), platform::toUtf8(name), item.time.ticks(), item.attributes, attributes);
    if (FAILED(hr)) return report(c, package.type, kMethod, hr);
    return sendEmpty(c, PKG_SET_FILE_WRITE_TIME_REPLY);
}

HRESULT CPackageHandler::handleLockShareFolderRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleLockShareFolderRequest)";
    std::u16string path;
    if (FAILED(readPath(package, path))) return report(c, package.type, kMethod, E_INVALIDARG);
    HRESULT hr;
    if (isMail(package.type, PKG_LOCK_SHARE_FOLDER_REQUEST)) {
        // Only a mail folder of the shared store: an empty path would lie around every one.
        std::int32_t exists = 0;
        {
            std::lock_guard<std::mutex> hold(m_mailMutex);
            hr = path.empty() ? E_ACCESSDENIED : m_pMevro->checkFolderExist(path, exists);
        }
        if (FAILED(hr) || !exists) {
            m_mailLocks.unlock(c.id);
            return report(c, package.type, kMethod, E_ACCESSDENIED);
        }
        hr = m_mailLocks.lock(c.id, path);
    } else {
        // Locks compare where the paths lead: two spellings of one folder are one folder.
        std::u16string resolved;
        hr = c.guard.guard(path, shareRoots(), PathUse::Read, resolved);
        if (FAILED(hr)) {
            m_fileLocks.unlock(c.id);
            return report(c, package.type, kMethod, hr);
        }
        hr = m_fileLocks.lock(c.id, resolved);
    }
    return replyOrReport(c, package.type, kMethod, hr, PKG_LOCK_SHARE_FOLDER_REPLY);
}

HRESULT CPackageHandler::handleUnlockShareFolderRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleUnlockShareFolderRequest)";
    std::u16string path;
    if (FAILED(readPath(package, path))) return report(c, package.type, kMethod, E_INVALIDARG);
    if (isMail(package.type, PKG_UNLOCK_SHARE_FOLDER_REQUEST))
        m_mailLocks.unlock(c.id);
    else
        m_fileLocks.unlock(c.id);
    return sendEmpty(c, PKG_UNLOCK_SHARE_FOLDER_REPLY);
}
