#pragma once
// The one interface through which the engine, the folder browser and the sharing server
// reach data. Implementations: CDorvik (local files), CMevro (local mail) and their remote
// forms. The remote-path operations are implemented here and never overridden.
//
// The remote form of a path: two backslashes, the host (name or dotted IPv4 address), a
// backslash, and the path on that PC as it is written there: "\\pc2\/srv/share",
// "\\pc2\Personal Folders\Inbox".
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/records/SyncItem.h"
#include "common/records/BackupInfo.h"
#include "common/records/FolderItem.h"
#include "platform/error/HResult.h"

class CDataIO {
public:
    virtual ~CDataIO() = 0;

    // Every item below the folder as a tree, each level sorted (ItemOrder.h); relative paths
    // below the folder without a leading separator. A cancelled listing returns 1223.
    virtual HRESULT getItemList(std::u16string path, SyncItemList& items);
    // Both folders of a task, as getItemList gives each; the first one's failure is the result
    // when both fail, and the second is not needed then. The default lists one after the other.
    virtual HRESULT getItemLists(std::u16string path1, SyncItemList& items1, std::u16string path2,
                                 SyncItemList& items2, HRESULT& result2);
    // Whether the next listings must give every file's whole attributes (a task's filter tests
    // them). When not, a data access may leave out what costs a look of its own: on this PC the
    // system and archive bits a file keeps stored (a copy still carries them, read from the
    // file). Folders always have all theirs. The default gives everything regardless.
    virtual void setFileAttributesNeeded(bool needed);
    // The direct sub-folders, sorted by name.
    virtual HRESULT getSubFolders(std::u16string path, FolderItemList& folders);
    // Copies the source to the target's full path; with `copyRename` an existing target stays
    // and the copy takes a new numbered name. E_NOTIMPL where the data access does not copy.
    virtual HRESULT copyItem(const _DUVA_SYNC_ITEM& source, _DUVA_SYNC_ITEM& target, std::int32_t copyRename);
    // The copies asked for next, (source, target) in the order copyItem will be called for
    // them, after the copies of earlier plans not asked for yet. A data access may write them
    // ahead (while those earlier ones are made), made durable together, so that copyItem has
    // only to put each in place; it still checks then that the source is the one written.
    // Nothing is reported: a copy that cannot be prepared is made when it is asked for. The
    // default prepares nothing.
    using CopyPlan = std::vector<std::pair<const _DUVA_SYNC_ITEM*, const _DUVA_SYNC_ITEM*>>;
    virtual void prepareCopies(const CopyPlan& copies);
    // Removes what was prepared and not used.
    virtual void dropPreparedCopies();
    // Whether a prepared copy to this target may be in place before copyItem is asked for it
    // (a server puts files in place as it makes them durable). The engine then prepares no
    // copy that replaces a target: what it does with the old one first must still find it.
    virtual bool preparesInPlace(const _DUVA_SYNC_ITEM& target) const;
    virtual HRESULT deleteItem(const _DUVA_SYNC_ITEM& item);
    // Saves the item below the restore root (the server's with `onServer`) under the
    // restore-point name and the item's relative path; reports the copy's path and size.
    virtual HRESULT backupItem(const _DUVA_SYNC_ITEM& item, std::u16string restorePointName,
                               _DUVA_BACKUP_INFO& info, std::int32_t onServer);
    virtual HRESULT createFolder(const _DUVA_SYNC_ITEM& item);
    // Creates the target folder as a copy of the source folder: where the data access can read
    // the source's permissions, the new folder is open to no more people than the source is.
    // The default creates it as createFolder does.
    virtual HRESULT createFolderFrom(const _DUVA_SYNC_ITEM& source, const _DUVA_SYNC_ITEM& target);
    virtual HRESULT deleteFolder(const _DUVA_SYNC_ITEM& item);
    // May be called from another thread while a copy or a listing runs.
    virtual HRESULT cancelCopy();
    virtual HRESULT cancelEnum();
    // Sets `exists`; the result reports only a failure to find out.
    virtual HRESULT checkFolderExist(std::u16string path, std::int32_t& exists);
    virtual HRESULT lockShareFolder(std::u16string path);
    virtual HRESULT unlockShareFolder(std::u16string path);
    // The folders a run works in: a task's two folders, an extract's destination. From then
    // on every copy, delete, create and backup acts below the one of them that holds its path
    // (saved copies below the restore root), and a path below none of them is refused. The
    // default keeps nothing (data without folders of its own).
    virtual HRESULT setWorkFolders(const std::vector<std::u16string>& folders);
    // The folders a run only reads: the source of a one-way task. Listings there remove
    // nothing, not even what our own writers left when they died (temp files and staging
    // folders nobody holds), which listings elsewhere take away. The default does nothing.
    virtual void setSourceOnlyFolders(const std::vector<std::u16string>& folders);
    // A data access that reaches its data over a connection makes a connection that a failure
    // ended again (before the run's next item), and gives the failure that ended it once it
    // could not be made again: the run stops then, naming it. The default (and while there is
    // a connection, or none was ever needed) S_OK.
    virtual HRESULT resumeConnection();
    // The run carries out what another data access found when it listed this folder, before
    // the folder's lock was taken again (a preview's listing). A data access that can fails the
    // items changed since (ListingCheck.h, for a server's folder). The default does nothing.
    virtual void listedBefore(std::u16string path);

    // 1 when the path starts with two backslashes, else 0.
    virtual std::int32_t isRemotePath(std::u16string path);
    // "\\pc1\/data/sub" -> host "pc1", rest "/data/sub" (leading backslashes skipped, split at
    // the first backslash after the host). A path without a host, or without a path after
    // it ("\\pc", "\\pc\"), gives E_FAIL and leaves host and rest as they were.
    virtual HRESULT splitRemotePath(std::u16string path, std::u16string& host, std::u16string& rest);
    // The host between the two leading backslashes and the next backslash; E_FAIL for a
    // path that is not remote (logged) or has no backslash after the host.
    virtual HRESULT filterIP(std::u16string path, std::u16string& host);
    // Turns every full path of the list, at every depth, into "\\" + host + "\" + path.
    virtual HRESULT addRemotePrefix(std::u16string host, SyncItemList& items);

    // The separator of this data access's paths and relative names: '/' for files, '\' for
    // mail folders. The engine asks; it never assumes.
    virtual char16_t pathSeparator() const;
};
