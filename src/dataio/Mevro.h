#pragma once
// The mail of this PC's default mail profile, over the mail-store library. Paths are mail
// folder paths (the store's name, then one folder name per level, joined by backslashes); a
// message's full path is its folder's path, a backslash and its subject. Each level of a
// listing is sorted by full path with a to z folded; on equal paths a message comes before a
// folder and of two messages the later one first.
//
// Copies between mail folders go through message files (exportMSG, importMSG); copyItem is
// not one of this class's operations.
#include <cstdint>
#include <memory>
#include <string>

#include "dataio/DataIO.h"
#include "dataio/RestoreRoots.h"
#include "mailstore/EmailItem.h"

class CMAPI;
class CFileAccess;
class CFolderAccess;

class CMevro : public CDataIO {
public:
    // Logs on to the process's mail session. Throws the result code (HRESULT) when the objects
    // cannot be made or the mail cannot be used.
    explicit CMevro(RestoreRoots roots = {});
    ~CMevro() override;
    CMevro(const CMevro&) = delete;
    CMevro& operator=(const CMevro&) = delete;

    // Fails as a whole when anything below the folder cannot be read.
    HRESULT getItemList(std::u16string path, SyncItemList& items) override;
    // An empty path lists every message store with its top-level folders as children.
    HRESULT getSubFolders(std::u16string path, FolderItemList& folders) override;
    HRESULT deleteItem(const _DUVA_SYNC_ITEM& item) override;
    // A message is saved as "<root>/<restore-point name>/<its folders>/<numbers>.msg" with its
    // sent time; a folder as a folder. Reports the saved path and the file's size.
    HRESULT backupItem(const _DUVA_SYNC_ITEM& item, std::u16string restorePointName, _DUVA_BACKUP_INFO& info,
                       std::int32_t onServer) override;
    // Creates the folder with the kind of the item (the folder it copies).
    HRESULT createFolder(const _DUVA_SYNC_ITEM& item) override;
    HRESULT deleteFolder(const _DUVA_SYNC_ITEM& item) override;
    HRESULT checkFolderExist(std::u16string path, std::int32_t& exists) override;
    char16_t pathSeparator() const override { return u'\\'; }

    // Writes the message into basePath + ".msg".
    HRESULT exportMSG(const _DUVA_SYNC_ITEM& item, const std::u16string& basePath);
    // Creates a message from the file in the folder of `targetPath` (a message path);
    // `entryId` receives the new message's entry id.
    HRESULT importMSG(const std::u16string& targetPath, const std::u16string& filePath, std::u16string& entryId);

    // Whether the mail client is installed and its default profile can be logged on to. Only
    // a positive answer is remembered for the rest of the process.
    static HRESULT beOutlookInstalled(std::int32_t& installed);

private:
    HRESULT _convertList(std::u16string root, EmailItemList& records, SyncItemList& items);
    static void _splitPath(const std::u16string& path, std::u16string& parent, std::u16string& name);
    static HRESULT _getOutlookPath(std::int32_t& is64Bit, std::u16string& path);

    std::unique_ptr<CMAPI> m_mapi;
    std::unique_ptr<CFolderAccess> m_folderAccess;
    std::unique_ptr<CFileAccess> m_fileAccess;
    RestoreRoots m_roots;
};
