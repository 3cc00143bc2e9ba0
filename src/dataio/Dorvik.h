#pragma once
// Files and folders on this PC (network shares are mounted folders), over the file-access
// library. Each level of a listing is sorted by full path, names compared exactly.
#include <atomic>
#include <cstdint>
#include <memory>

#include "dataio/DataIO.h"
#include "dataio/RestoreRoots.h"
#include "dataio/icons/FolderIconContext.h"
#include "fileaccess/FileAccess.h"
#include "fileaccess/FolderAccess.h"

class CDorvik : public CDataIO {
public:
    // Throws E_POINTER (as an HRESULT) when the library objects cannot be made.
    explicit CDorvik(RestoreRoots roots = {});
    ~CDorvik() override;
    CDorvik(const CDorvik&) = delete;
    CDorvik& operator=(const CDorvik&) = delete;

    // Fails as a whole when any entry cannot be listed or read; 1223 when cancelled.
    HRESULT getItemList(std::u16string path, SyncItemList& items) override;
    // An empty path lists the top folder "/". Links to folders are not listed.
    HRESULT getSubFolders(std::u16string path, FolderItemList& folders) override;
    // Creates the target's missing folders first.
    HRESULT copyItem(const _DUVA_SYNC_ITEM& source, _DUVA_SYNC_ITEM& target, std::int32_t copyRename) override;
    // For good, not to the trash.
    HRESULT deleteItem(const _DUVA_SYNC_ITEM& item) override;
    // Saves to <root>/<restore-point name>/<relative path>. Both names must stay below the
    // root (no empty, "." or ".." component, not absolute): else E_INVALIDARG.
    HRESULT backupItem(const _DUVA_SYNC_ITEM& item, std::u16string restorePointName, _DUVA_BACKUP_INFO& info,
                       std::int32_t onServer) override;
    // Creates the folder with its missing parents and gives it the item's attributes.
    HRESULT createFolder(const _DUVA_SYNC_ITEM& item) override;
    // Removes one empty folder, clearing its read-only bit first and restoring it when the
    // removal fails (a folder that still holds entries gives 0x80070091).
    HRESULT deleteFolder(const _DUVA_SYNC_ITEM& item) override;
    HRESULT cancelCopy() override;
    HRESULT cancelEnum() override;
    HRESULT checkFolderExist(std::u16string path, std::int32_t& exists) override;

    // The sharing server's record of one shared folder: its full path as name, whether it has
    // sub-folders, those sub-folders as children (one level), and its icon.
    HRESULT getFolderInfo(const std::u16string& path, _DUVA_FOLDER_ITEM& record);

private:
    HRESULT _convertList(FileItemList& records, SyncItemList& items);
    HRESULT _hasSubFolder(const std::u16string& path, std::int32_t& flag);
    HRESULT _getFolderIconInfo(const dataio::icons::FolderIconContext& context, const std::u16string& path,
                               _FOLDER_ICON& icon);

    std::atomic<std::int32_t> m_cancel{0};
    std::unique_ptr<CFileAccess> m_fileAccess;
    std::unique_ptr<CFolderAccess> m_folderAccess;
    RestoreRoots m_roots;
};
