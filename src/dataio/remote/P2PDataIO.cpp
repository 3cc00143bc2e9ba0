/*
 * Routes data access calls by path: a local path goes to the derived class's local(), a remote one
 * is split into host and server path and sent through the connection manager. Listing a server
 * folder of files also records it in the listing check. Deletes and backups on the server take the
 * hold, consult that check and then send their request, so that the comparison and the action
 * share one connection. The manager is a plain pointer that this class does not own, so it has to
 * outlive the object.
 */
#include "dataio/remote/P2PDataIO.h"

#include <system_error>
#include <thread>

#include "common/log/DebugLog.h"
#include "dataio/remote/RemoteRoute.h"
#include "net/ConnectionManager.h"

CP2PDataIO::CP2PDataIO(CConnectionManager* manager, std::int32_t dataType, std::u16string className)
    : manager_(manager), dataType_(dataType), className_(std::move(className)) {
    if (!manager_) throw LOG_FAILED(method(className_.c_str()).c_str(), E_POINTER);
    // ListingCheck takes the manager by reference, so null has to be refused before this. For
    // other data types listing_ stays null, which its users here test for.
    if (dataType_ == WIRE_DATA_FILES) listing_ = std::make_unique<ListingCheck>(*manager_);
}

HRESULT CP2PDataIO::asListed(const ListingCheck::Listed& item) { return listing_ ? listing_->check(item) : S_OK; }

std::u16string CP2PDataIO::method(const char16_t* operation) const { return u" (" + className_ + u"::" + operation + u")"; }

HRESULT CP2PDataIO::splitRemote(const std::u16string& path, std::u16string& host, std::u16string& rest) {
    return remote_route::split(path, host, rest) ? S_OK : E_FAIL;
}

HRESULT CP2PDataIO::getItemList(std::u16string path, SyncItemList& items) {
    if (!isRemotePath(path)) return local().getItemList(std::move(path), items);
    std::u16string host, rest;
    RETURN_IF_FAILED(method(u"getItemList").c_str(), splitRemote(path, host, rest));
    HRESULT hr;
    {
        // What is compared after a new connection is what this listing saw.
        auto held = manager_->hold();
        // The hold spans the request and listed(), which stamps the root with the current
        // connection number. If another thread renewed the connection in between, an old listing
        // would count as taken on the new one. listed() takes the hold again, so it has to nest on
        // one thread.
        hr = manager_->getItemList(rest, items, dataType_);
        if (SUCCEEDED(hr) && listing_) listing_->listed(path);
    }
    // Runs even after a failed listing, so that items which did arrive get their host too. The
    // listing's own error takes precedence over one from here.
    HRESULT prefixed = addRemotePrefix(host, items);
    if (SUCCEEDED(hr) && FAILED(prefixed)) {
        // A path left without its host would name a place on this PC.
        items.clear();
        hr = prefixed;
    }
    return FAILED(hr) ? LOG_FAILED(method(u"getItemList").c_str(), hr) : hr;
}

HRESULT CP2PDataIO::getItemLists(std::u16string path1, SyncItemList& items1, std::u16string path2,
                                 SyncItemList& items2, HRESULT& result2) {
    const bool remote1 = isRemotePath(path1), remote2 = isRemotePath(path2);
    if (!remote1 && !remote2) return local().getItemLists(std::move(path1), items1, std::move(path2), items2, result2);
    if (remote1 && remote2) return CDataIO::getItemLists(std::move(path1), items1, std::move(path2), items2, result2);
    HRESULT second = E_ABORT;
    std::thread side;
    try {
        // The thread works on path2, items2 and second by reference, so none of them may be moved
        // or read before the join.
        side = std::thread([&] { second = getItemList(path2, items2); });
    } catch (const std::system_error&) {
        // No thread could be started. Neither path has been moved from yet, so the base class can
        // still do the whole job.
        return CDataIO::getItemLists(std::move(path1), items1, std::move(path2), items2, result2);
    }
    const HRESULT first = getItemList(std::move(path1), items1);
    side.join();
    // The second result counts only when the first is exactly S_OK; even another success code
    // turns it into E_ABORT. items2 may be filled all the same.
    result2 = first == S_OK ? second : E_ABORT;
    return first;
}

HRESULT CP2PDataIO::getSubFolders(std::u16string path, FolderItemList& folders) {
    if (!isRemotePath(path)) return local().getSubFolders(std::move(path), folders);
    std::u16string host, rest;
    RETURN_IF_FAILED(method(u"getSubFolders").c_str(), splitRemote(path, host, rest));
    // The folders are returned as the manager filled them in; unlike in getItemList, no host is
    // added.
    RETURN_IF_FAILED(method(u"getSubFolders").c_str(), manager_->getSubFolders(dataType_, rest, folders));
    return S_OK;
}

HRESULT CP2PDataIO::deleteItem(const _DUVA_SYNC_ITEM& item) {
    if (!isRemotePath(item.fullPath)) return local().deleteItem(item);
    std::u16string host, rest;
    RETURN_IF_FAILED(method(u"deleteItem").c_str(), splitRemote(item.fullPath, host, rest));
    auto held = manager_->hold();
    RETURN_IF_FAILED(method(u"deleteItem").c_str(), asListed(item));
    RETURN_IF_FAILED(method(u"deleteItem").c_str(), manager_->deleteItem(remote_route::onServer(item, rest), dataType_));
    return S_OK;
}

HRESULT CP2PDataIO::backupItem(const _DUVA_SYNC_ITEM& item, std::u16string restorePointName, _DUVA_BACKUP_INFO& info,
                               std::int32_t) {
    if (!isRemotePath(item.fullPath)) return local().backupItem(item, std::move(restorePointName), info, 0);
    std::u16string host, rest;
    LocalNames names;
    RETURN_IF_FAILED(method(u"backupItem").c_str(), splitRemote(item.fullPath, host, rest));
    RETURN_IF_FAILED(method(u"backupItem").c_str(), manager_->getLocalNames(names));
    // Computer PC, user u1 and restore point rp give PC/u1/rp, so restore points of the same name
    // from different computers or users stay apart on the server.
    const std::u16string onServer = names.computer + u"/" + names.user + u"/" + restorePointName;
    auto held = manager_->hold();
    RETURN_IF_FAILED(method(u"backupItem").c_str(), asListed(item));
    HRESULT hr = manager_->backupItem(remote_route::onServer(item, rest), onServer, dataType_, info);
    // Done before hr is examined, so info holds the remote form after a failure as well.
    info.savedPath = remote_route::remoteForm(host, info.savedPath);
    return FAILED(hr) ? LOG_FAILED(method(u"backupItem").c_str(), hr) : hr;
}

HRESULT CP2PDataIO::createFolder(const _DUVA_SYNC_ITEM& item) {
    if (!isRemotePath(item.fullPath)) return local().createFolder(item);
    std::u16string host, rest;
    RETURN_IF_FAILED(method(u"createFolder").c_str(), splitRemote(item.fullPath, host, rest));
    // Sent without asListed: unlike a delete or a backup, a create does not act on an item as it
    // was listed.
    RETURN_IF_FAILED(method(u"createFolder").c_str(),
                     manager_->createFolder(remote_route::onServer(item, rest), dataType_));
    return S_OK;
}

HRESULT CP2PDataIO::createFolderFrom(const _DUVA_SYNC_ITEM& source, const _DUVA_SYNC_ITEM& target) {
    // Only the target decides the route, so local() may be handed a source whose path is remote.
    if (!isRemotePath(target.fullPath)) return local().createFolderFrom(source, target);
    return createFolder(target);
}

HRESULT CP2PDataIO::deleteFolder(const _DUVA_SYNC_ITEM& item) {
    if (!isRemotePath(item.fullPath)) return local().deleteFolder(item);
    std::u16string host, rest;
    RETURN_IF_FAILED(method(u"deleteFolder").c_str(), splitRemote(item.fullPath, host, rest));
    auto held = manager_->hold();
    RETURN_IF_FAILED(method(u"deleteFolder").c_str(), asListed(item));
    RETURN_IF_FAILED(method(u"deleteFolder").c_str(),
                     manager_->deleteFolder(remote_route::onServer(item, rest), dataType_));
    return S_OK;
}

HRESULT CP2PDataIO::cancelCopy() {
    // No hold is taken first: a running request may own it, and waiting for that request would
    // defeat the cancel.
    manager_->disconnect();
    return S_OK;
}

HRESULT CP2PDataIO::cancelEnum() {
    // Listings and copies share the one connection, so cancelling either kind ends a remote
    // request of the other kind too.
    manager_->disconnect();
    return S_OK;
}

HRESULT CP2PDataIO::checkFolderExist(std::u16string path, std::int32_t& exists) {
    if (!isRemotePath(path)) {
        RETURN_IF_FAILED(method(u"checkFolderExist").c_str(), local().checkFolderExist(std::move(path), exists));
        return S_OK;
    }
    std::u16string host, rest;
    RETURN_IF_FAILED(method(u"checkFolderExist").c_str(), splitRemote(path, host, rest));
    // transferFolder_ is handed over to be filled in and kept for later operations; the local
    // branch above leaves it untouched.
    RETURN_IF_FAILED(method(u"checkFolderExist").c_str(),
                     manager_->checkFolderExist(rest, exists, dataType_, transferFolder_));
    return S_OK;
}

HRESULT CP2PDataIO::lockShareFolder(std::u16string path) {
    // A local path succeeds without any lock, so a caller can lock and unlock both sides of a run
    // without telling them apart.
    if (!isRemotePath(path)) return S_OK;
    std::u16string host, rest;
    RETURN_IF_FAILED(method(u"lockShareFolder").c_str(), splitRemote(path, host, rest));
    RETURN_IF_FAILED(method(u"lockShareFolder").c_str(), manager_->lockShareFolder(rest, dataType_));
    return S_OK;
}

HRESULT CP2PDataIO::unlockShareFolder(std::u16string path) {
    if (!isRemotePath(path)) return S_OK;
    std::u16string host, rest;
    RETURN_IF_FAILED(method(u"unlockShareFolder").c_str(), splitRemote(path, host, rest));
    RETURN_IF_FAILED(method(u"unlockShareFolder").c_str(), manager_->unlockShareFolder(rest, dataType_));
    return S_OK;
}

std::vector<std::u16string> CP2PDataIO::localOnes(const std::vector<std::u16string>& folders) {
    std::vector<std::u16string> here;
    for (const std::u16string& folder : folders)
        if (!isRemotePath(folder)) here.push_back(folder);
    return here;
}

HRESULT CP2PDataIO::setWorkFolders(const std::vector<std::u16string>& folders) {
    // Called even when every folder is remote; local() then receives an empty list.
    RETURN_IF_FAILED(method(u"setWorkFolders").c_str(), local().setWorkFolders(localOnes(folders)));
    return S_OK;
}

void CP2PDataIO::setSourceOnlyFolders(const std::vector<std::u16string>& folders) {
    local().setSourceOnlyFolders(localOnes(folders));
}

HRESULT CP2PDataIO::resumeConnection() { return manager_->resumeIfLost(); }

void CP2PDataIO::listedBefore(std::u16string path) {
    // Does nothing for a local path, which no server listing covers, or for a data type without a
    // listing check.
    if (isRemotePath(path) && listing_) listing_->listedBefore(path);
}
