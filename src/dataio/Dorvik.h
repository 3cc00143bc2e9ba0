#pragma once
// Files and folders on this PC (network shares are mounted folders), over the file-access
// library. Each level of a listing is sorted by full path, names compared exactly.
//
// Copies, deletes, creates and backups act below the work folders of the run (setWorkFolders)
// and the restore roots, through the file layer's root folders: every folder on the way is
// resolved at the moment of the operation without following a link, so a link (or a folder
// swapped for one) never takes an operation outside those folders: it fails with 0x80070005.
// A path below none of them is refused the same way. A source that is a link to a file is read
// through; a target that is a link is replaced or removed itself. A FIFO, socket or device, on
// either side, is never opened: its copy, delete or backup fails with 0x80070005.
//
// Copies and the folders made for them are open to no more people than their source (detail in
// the file layer's copyFile); a source that changed while it was copied, twice, fails its copy
// with 0x80070020 and leaves the target as it was.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "dataio/DataIO.h"
#include "dataio/RestoreRoots.h"
#include "dataio/icons/FolderIconContext.h"
#include "fileaccess/FileAccess.h"
#include "fileaccess/FolderAccess.h"
#include "platform/fs/RootFolder.h"
#include "platform/fs/StagedCopies.h"

class CDorvik : public CDataIO {
public:
    // Throws E_POINTER (as an HRESULT) when the library objects cannot be made.
    explicit CDorvik(RestoreRoots roots = {});
    ~CDorvik() override;
    CDorvik(const CDorvik&) = delete;
    CDorvik& operator=(const CDorvik&) = delete;

    // Fails as a whole when any entry cannot be listed or read; 1223 when cancelled. A link to
    // a folder is an item of kind 1 with the reparse-point bit and no children; our temp files
    // are not items (a user's file of such a name is), and those whose writer is gone are
    // removed, but from a folder the run only reads (setSourceOnlyFolders).
    HRESULT getItemList(std::u16string path, SyncItemList& items) override;
    // The two listings run side by side, each on a thread of its own.
    HRESULT getItemLists(std::u16string path1, SyncItemList& items1, std::u16string path2, SyncItemList& items2,
                         HRESULT& result2) override;
    // Without, the files' stored system and archive bits are not read (a look-up per file less).
    void setFileAttributesNeeded(bool needed) override { m_fileAttributes.store(needed); }
    // An empty path lists the top folder "/". Links to folders are not listed.
    HRESULT getSubFolders(std::u16string path, FolderItemList& folders) override;
    // Creates the target's missing folders first. A source or target folder gives E_FAIL, as
    // does a copy of a file onto itself.
    HRESULT copyItem(const _DUVA_SYNC_ITEM& source, _DUVA_SYNC_ITEM& target, std::int32_t copyRename) override;
    // Writes the plan's small files ahead into the staging folder of their target's root (their
    // folders may be made later) and makes them durable with one flush, on threads of its own;
    // copyItem then waits for that batch and renames each into place. Copies prepared earlier
    // and not used yet stay; they and the staging folders go with dropPreparedCopies.
    void prepareCopies(const CopyPlan& copies) override;
    void dropPreparedCopies() override;
    // For good, not to the trash, read-only or not; a folder in its place gives 0x80070005.
    HRESULT deleteItem(const _DUVA_SYNC_ITEM& item) override;
    // Saves to <root>/<restore-point name>/<relative path>. Both names must stay below the
    // root (no empty, "." or ".." component, not absolute): else E_INVALIDARG.
    HRESULT backupItem(const _DUVA_SYNC_ITEM& item, std::u16string restorePointName, _DUVA_BACKUP_INFO& info,
                       std::int32_t onServer) override;
    // Creates the folder with its missing parents and gives it the item's attributes. With no
    // source to take after, each is open to no more people than the folder it is made in.
    HRESULT createFolder(const _DUVA_SYNC_ITEM& item) override;
    // The same with a source folder of this PC: the folder gets its mode and group, the parents
    // made on the way those of the source's folders of the same names above it (owner-only
    // where there are none). A source elsewhere: createFolder.
    HRESULT createFolderFrom(const _DUVA_SYNC_ITEM& source, const _DUVA_SYNC_ITEM& target) override;
    // Removes one empty folder, clearing its read-only bit first and restoring it when the
    // removal fails (a folder that still holds entries gives 0x80070091).
    HRESULT deleteFolder(const _DUVA_SYNC_ITEM& item) override;
    HRESULT cancelCopy() override;
    HRESULT cancelEnum() override;
    HRESULT checkFolderExist(std::u16string path, std::int32_t& exists) override;
    HRESULT setWorkFolders(const std::vector<std::u16string>& folders) override;
    // A listing of one of these folders, or of a folder below one, leaves our leftovers.
    void setSourceOnlyFolders(const std::vector<std::u16string>& folders) override;

    // The local ends of a transfer that another layer moves (a remote task's), below the work
    // folders as this class's own operations: the file to send, opened to read (a link at the
    // last step read through, as a copy's source); the folder to receive into, opened (its
    // missing folders made first, as createFolder makes them), and the name there, for a
    // PendingFile::createInheritingAt; and the received file given the source's time and
    // attributes, its size reported.
    HRESULT openToSend(const std::u16string& fullPath, platform::UniqueFd& file);
    HRESULT openReceiving(const std::u16string& fullPath, platform::UniqueFd& folder, std::u16string& name);
    HRESULT stampReceived(const std::u16string& fullPath, const KVFILETIME& time, std::uint32_t attributes,
                          std::uint64_t& size);
    // Files received ahead of their turn: each one's body (and time) written by its `fill` into
    // the staging folder of its target's root, in order, on a thread of its own, and the batch
    // made durable with one flush (as prepareCopies' copies). takeReceived puts one into place, as a receive
    // commits (`options`: replace, or the next free name), its missing folders made as
    // openReceiving makes them; `written` the path it took. S_FALSE when nothing was received
    // for the target (or it could not be kept): the caller receives it the usual way.
    struct Received {
        std::u16string target;
        std::function<bool(int out)> fill;
    };
    void prepareReceived(std::vector<Received> files);
    HRESULT takeReceived(const std::u16string& fullPath, platform::fs::CopyOptions options, std::u16string& written);

    // The sharing server's record of one shared folder: its full path as name, whether it has
    // sub-folders, those sub-folders as children (one level), and its icon.
    HRESULT getFolderInfo(const std::u16string& path, _DUVA_FOLDER_ITEM& record);

private:
    // A folder that operations may act below, opened when first needed.
    struct WorkFolder {
        std::u16string path;
        platform::fs::RootFolder root;
    };
    // The work folder (or restore root) below which `fullPath` lies, and the path below it.
    // E_ACCESSDENIED (logged with the path) for a path below none of them or the folder itself.
    HRESULT _locate(const char16_t* method, const std::u16string& fullPath, const platform::fs::RootFolder*& root,
                    std::u16string& rel);
    // The same without logging: nullptr when the path is below none of them.
    WorkFolder* _holder(const std::u16string& fullPath, std::u16string& rel);
    // The restore root of this PC or of the sharing server, opened.
    HRESULT _restoreRoot(bool onServer, WorkFolder*& out);
    static HRESULT _open(WorkFolder& folder);
    // What the folders made on the way to the folder `targetFolderRel` take after: the deepest
    // the source's folder `sourceFolderRel` (the folder copied, or the one holding the file
    // copied), each above it the source's folder of the same name at the same height, if any.
    // The source root must outlive the result.
    static platform::fs::FolderLike _likeSource(const platform::fs::RootFolder& sourceRoot,
                                                const std::u16string& sourceFolderRel,
                                                const std::u16string& targetFolderRel);
    HRESULT _createFolder(const _DUVA_SYNC_ITEM& item, const platform::fs::FolderLike* like);
    // Records to items, each level sorted, the records freed as they go. 1223 when cancelled,
    // what was converted left with its folders.
    HRESULT _convertList(FileItemList& records, SyncItemList& items);
    // One listing through the given library object: its records, then its items.
    HRESULT _listInto(CFolderAccess& access, const std::u16string& folder, SyncItemList& items);
    HRESULT _listRecords(CFolderAccess& access, const std::u16string& folder, FileItemList& records);
    HRESULT _convertRecords(FileItemList& records, SyncItemList& items);
    HRESULT _hasSubFolder(const std::u16string& path, std::int32_t& flag);
    HRESULT _getFolderIconInfo(const dataio::icons::FolderIconContext& context, const std::u16string& path,
                               _FOLDER_ICON& icon);

    std::atomic<std::int32_t> m_cancel{0};
    std::atomic<std::int32_t> m_copyCancel{0};
    std::atomic<bool> m_fileAttributes{true};
    std::vector<WorkFolder> m_workFolders;   // longest path first
    std::vector<std::u16string> m_sourceOnly;
    WorkFolder m_restoreRoots[2];            // this PC's, the server's
    std::unique_ptr<CFileAccess> m_fileAccess;
    std::unique_ptr<CFolderAccess> m_folderAccess;
    // The second listing's library object, made when first needed; the mutex guards the pointer
    // for cancelEnum from other threads.
    std::mutex m_sideMutex;
    std::unique_ptr<CFolderAccess> m_sideAccess;
    RestoreRoots m_roots;
    platform::fs::StagedCopies m_staged;   // copies written ahead, by target path
};
