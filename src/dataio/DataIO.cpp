/*
 * Supplies the default behaviour of the data-access interface. Most operations report success and
 * do nothing, while some defaults forward to another virtual method, so a derived class that
 * overrides only that one serves both. The remote-path helpers do real work: they test, split and
 * prefix paths that begin with two backslashes and a host.
 */
#include "dataio/DataIO.h"

#include "common/log/DebugLog.h"
#include "dataio/RemotePath.h"

// The destructor is pure virtual, yet needs a body because the destructor of a derived class calls
// it.
CDataIO::~CDataIO() = default;

HRESULT CDataIO::getItemList(std::u16string, SyncItemList&) { return S_OK; }
HRESULT CDataIO::getItemLists(std::u16string path1, SyncItemList& items1, std::u16string path2,
                              SyncItemList& items2, HRESULT& result2) {
    HRESULT hr = getItemList(std::move(path1), items1);
    // Unless the first listing gives exactly S_OK, the second is never started: items2 stays
    // untouched and result2 is E_ABORT.
    result2 = hr == S_OK ? getItemList(std::move(path2), items2) : E_ABORT;
    return hr;
}
HRESULT CDataIO::getSubFolders(std::u16string, FolderItemList&) { return S_OK; }
// A data access that cannot copy must not report a copy as done.
HRESULT CDataIO::copyItem(const _DUVA_SYNC_ITEM&, _DUVA_SYNC_ITEM&, std::int32_t) { return E_NOTIMPL; }
void CDataIO::setFileAttributesNeeded(bool) {}
void CDataIO::prepareCopies(const CopyPlan&) {}

bool CDataIO::preparesInPlace(const _DUVA_SYNC_ITEM&) const { return false; }
void CDataIO::dropPreparedCopies() {}
HRESULT CDataIO::deleteItem(const _DUVA_SYNC_ITEM&) { return S_OK; }
HRESULT CDataIO::backupItem(const _DUVA_SYNC_ITEM&, std::u16string, _DUVA_BACKUP_INFO&, std::int32_t) { return S_OK; }
HRESULT CDataIO::createFolder(const _DUVA_SYNC_ITEM&) { return S_OK; }
HRESULT CDataIO::createFolderFrom(const _DUVA_SYNC_ITEM&, const _DUVA_SYNC_ITEM& target) { return createFolder(target); }
HRESULT CDataIO::deleteFolder(const _DUVA_SYNC_ITEM&) { return S_OK; }
HRESULT CDataIO::cancelCopy() { return S_OK; }
HRESULT CDataIO::cancelEnum() { return S_OK; }
HRESULT CDataIO::checkFolderExist(std::u16string, std::int32_t&) { return S_OK; }
HRESULT CDataIO::lockShareFolder(std::u16string) { return S_OK; }
HRESULT CDataIO::unlockShareFolder(std::u16string) { return S_OK; }
HRESULT CDataIO::setWorkFolders(const std::vector<std::u16string>&) { return S_OK; }
void CDataIO::setSourceOnlyFolders(const std::vector<std::u16string>&) {}
HRESULT CDataIO::resumeConnection() { return S_OK; }
void CDataIO::listedBefore(std::u16string) {}
char16_t CDataIO::pathSeparator() const { return u'/'; }

std::int32_t CDataIO::isRemotePath(std::u16string path) { return remote_path::isRemote(path) ? 1 : 0; }

HRESULT CDataIO::splitRemotePath(std::u16string path, std::u16string& host, std::u16string& rest) {
    // Without a host and a path after it there is nothing to send anywhere.
    if (!remote_path::split(path, host, rest)) return LOG_FAILED(u" (CDataIO::splitRemotePath)", E_FAIL);
    return S_OK;
}

HRESULT CDataIO::filterIP(std::u16string path, std::u16string& host) {
    if (!isRemotePath(path)) return LOG_FAILED(u" (CDataIO::filterIP)", E_FAIL);
    // The search starts behind the two leading backslashes. In "\\pc2\/srv" it finds index 5, so
    // the host is the 3 characters from index 2, "pc2".
    std::size_t pos = path.find(u'\\', 2);
    if (pos == std::u16string::npos) return E_FAIL;
    host = path.substr(2, pos - 2);
    return S_OK;
}

HRESULT CDataIO::addRemotePrefix(std::u16string host, SyncItemList& items) {
    const std::u16string prefix = u"\\\\" + host + u"\\";
    try {
        // The paths keep their sharing: the items of a folder share one prefixed folder part,
        // a path held whole is put behind the one prefix that all of them share.
        const SharedText alone(prefix);
        // Without recursion: trees may be thousands of levels deep.
        std::vector<SyncItemList*> pending{&items};
        // Order does not matter here, as each list is rewritten independently. Only full paths
        // change; relative paths, the pairing key, stay as they are.
        while (!pending.empty()) {
            SyncItemList* list = pending.back();
            pending.pop_back();
            // Remembers the last folder text and its prefixed form for this list. A run of
            // siblings sharing "/srv" thus causes one concatenation, and all of them share the new
            // "\\pc2\/srv".
            SharedText from, to;
            for (_DUVA_SYNC_ITEM& item : *list) {
                const SharedText& folder = item.fullPath.folderPart();
                if (folder.empty()) {
                    item.fullPath = ItemPath(alone, item.fullPath.ownPart());
                } else {
                    if (!folder.sharesWith(from)) {
                        from = folder;
                        to = SharedText(prefix + folder);
                    }
                    // The reference `folder` may point into the path replaced here, so it must not
                    // be read afterwards.
                    item.fullPath = ItemPath(to, item.fullPath.ownPart());
                }
                // The pointer stays valid because list nodes do not move and the loop adds or
                // removes no items.
                if (item.kind != 0) pending.push_back(&item.children);
            }
        }
    } catch (const std::bad_alloc&) {
        // Items handled before memory ran out keep their prefix, so the same list must not be
        // passed in again.
        return LOG_FAILED(u" (CDataIO::addRemotePrefix)", E_OUTOFMEMORY);
    }
    return S_OK;
}
