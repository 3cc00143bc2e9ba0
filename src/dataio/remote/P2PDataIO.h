#pragma once
// What the remote-capable data access of files and of mail share: every operation looks at its
// path (or its item's full path); a remote path ("\\host\rest") goes to the server through the
// connection manager with the path on the server and the class's data type, any other path to
// the local data access of the derived class. Copies are each class's own.
//
// Files: after the connection was made again, or in a run whose listing another data access
// took (listedBefore), what acts on a server item as it was listed (a delete, a backup, a copy
// onto it or from it) acts only while the item is still as listed (ListingCheck.h); one that
// changed fails with kErrorSourceChanged and is left alone.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataio/DataIO.h"
#include "dataio/remote/ListingCheck.h"

class CConnectionManager;

class CP2PDataIO : public CDataIO {
public:
    HRESULT getItemList(std::u16string path, SyncItemList& items) override;
    // A folder on this PC and one on a server are listed side by side: the second on a thread
    // of its own. Two on this PC as the local data access lists them; two remote ones one after
    // the other, on the one connection.
    HRESULT getItemLists(std::u16string path1, SyncItemList& items1, std::u16string path2, SyncItemList& items2,
                         HRESULT& result2) override;
    // "\\host\" (an empty path on the server) asks for the server's top level.
    HRESULT getSubFolders(std::u16string path, FolderItemList& folders) override;
    HRESULT deleteItem(const _DUVA_SYNC_ITEM& item) override;
    // A remote item is saved on its server below computer/user/restore-point name, and its
    // saved path comes back in the remote form; a local one on this PC, whatever was asked.
    HRESULT backupItem(const _DUVA_SYNC_ITEM& item, std::u16string restorePointName, _DUVA_BACKUP_INFO& info,
                       std::int32_t onServer) override;
    HRESULT createFolder(const _DUVA_SYNC_ITEM& item) override;
    // A target here is made by the local data access (after a source here, when it is); a
    // remote one as createFolder makes it (the wire carries no permissions).
    HRESULT createFolderFrom(const _DUVA_SYNC_ITEM& source, const _DUVA_SYNC_ITEM& target) override;
    HRESULT deleteFolder(const _DUVA_SYNC_ITEM& item) override;
    // Both close the connection (a running remote request fails at once); a local listing or
    // copy goes on.
    HRESULT cancelCopy() override;
    HRESULT cancelEnum() override;
    HRESULT checkFolderExist(std::u16string path, std::int32_t& exists) override;
    HRESULT lockShareFolder(std::u16string path) override;
    HRESULT unlockShareFolder(std::u16string path) override;
    // The run's folders on this PC become the local data access's work folders, bounding its
    // copies, deletes and creates as a local task's are; a remote one is its server's to bound.
    HRESULT setWorkFolders(const std::vector<std::u16string>& folders) override;
    // The ones on this PC, for the local data access's listings.
    void setSourceOnlyFolders(const std::vector<std::u16string>& folders) override;
    // The connection manager's resumeIfLost (ConnectionManager.h).
    HRESULT resumeConnection() override;
    // A server's folder of files: what is acted on there is compared with a fresh listing
    // first (ListingCheck::listedBefore).
    void listedBefore(std::u16string path) override;

protected:
    // Throws E_POINTER (as an HRESULT, logged under the class's constructor) without a
    // connection manager.
    CP2PDataIO(CConnectionManager* manager, std::int32_t dataType, std::u16string className);

    virtual CDataIO& local() = 0;
    // " (<class>::<operation>)", as the log names the method.
    std::u16string method(const char16_t* operation) const;
    // The host and the path on the server; E_FAIL when the path cannot be taken apart.
    static HRESULT splitRemote(const std::u16string& path, std::u16string& host, std::u16string& rest);
    // The folders of the list that lie on this PC.
    std::vector<std::u16string> localOnes(const std::vector<std::u16string>& folders);
    // ListingCheck::check for a server item (S_OK for mail, which is not compared). The caller
    // holds the connection (CConnectionManager::hold) until its exchanges on the item are done.
    HRESULT asListed(const ListingCheck::Listed& item);
    HRESULT asListed(const _DUVA_SYNC_ITEM& item) { return asListed(ListingCheck::Listed::of(item)); }

    CConnectionManager* manager_;
    std::int32_t dataType_;
    // The server's folder for message files, as the last check of a remote mail folder named it.
    std::u16string transferFolder_;
    // What the run listed on the server, checked after a new connection; files only: a mail
    // folder's messages are named by subjects that need not be unique.
    std::unique_ptr<ListingCheck> listing_;

private:
    std::u16string className_;
};
