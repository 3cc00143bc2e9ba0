#pragma once
// The data access of a mail task whose folders lie on this PC: the local mail access, and
// mail copies through message files. A copy from a mail folder is exported into the client's
// transfer file ("Temp.msg" in the settings folder, overwritten by each copy) and imported
// into the target's folder; a copy from a saved message file (a restore) imports that file.
// Either way the new message's entry id is written into the target item.
#include <memory>

#include "dataio/DataIO.h"
#include "dataio/RestoreRoots.h"

class CMevro;

class CLocalMailAccess : public CDataIO {
public:
    // Throws the result code (HRESULT) when the mail cannot be used.
    explicit CLocalMailAccess(RestoreRoots roots);
    ~CLocalMailAccess() override;

    HRESULT getItemList(std::u16string path, SyncItemList& items) override;
    HRESULT getSubFolders(std::u16string path, FolderItemList& folders) override;
    HRESULT copyItem(const _DUVA_SYNC_ITEM& source, _DUVA_SYNC_ITEM& target, std::int32_t copyRename) override;
    HRESULT deleteItem(const _DUVA_SYNC_ITEM& item) override;
    HRESULT backupItem(const _DUVA_SYNC_ITEM& item, std::u16string restorePointName, _DUVA_BACKUP_INFO& info,
                       std::int32_t onServer) override;
    HRESULT createFolder(const _DUVA_SYNC_ITEM& item) override;
    HRESULT deleteFolder(const _DUVA_SYNC_ITEM& item) override;
    HRESULT cancelCopy() override;
    HRESULT cancelEnum() override;
    HRESULT checkFolderExist(std::u16string path, std::int32_t& exists) override;
    char16_t pathSeparator() const override;

private:
    std::unique_ptr<CMevro> mevro_;
};
