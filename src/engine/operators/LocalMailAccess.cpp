/*
 * Serves the data access calls of a mail task by passing them to the one CMevro object it owns.
 * Copying is the call with steps of its own: unless the source already is a message file, it is
 * first exported to one, and the import of that file then makes the new message. Errors in these
 * steps end the copy and are logged once, at its end.
 */
#include "engine/operators/LocalMailAccess.h"

#include "common/log/DebugLog.h"
#include "common/settings/SettingsPath.h"
#include "dataio/Mevro.h"
#include "platform/fs/FileInfo.h"
#include "platform/path/Path.h"

namespace {

// A restore copies back from a saved message file; mail paths never start at the file system's root.
bool isMessageFile(const std::u16string& path) {
    // The first character is tested before the disk, so an ordinary mail path costs no file
    // look-up.
    return !path.empty() && path.front() == platform::path::kSep && platform::fs::exists(path) &&
           !platform::fs::isFolder(path);
}

} // namespace

CLocalMailAccess::CLocalMailAccess(RestoreRoots roots) : mevro_(std::make_unique<CMevro>(std::move(roots))) {}

CLocalMailAccess::~CLocalMailAccess() = default;

HRESULT CLocalMailAccess::getItemList(std::u16string path, SyncItemList& items) {
    return mevro_->getItemList(std::move(path), items);
}

HRESULT CLocalMailAccess::getSubFolders(std::u16string path, FolderItemList& folders) {
    return mevro_->getSubFolders(std::move(path), folders);
}

HRESULT CLocalMailAccess::copyItem(const _DUVA_SYNC_ITEM& source, _DUVA_SYNC_ITEM& target, std::int32_t) {
    std::u16string file = source.fullPath;
    HRESULT hr = S_OK;
    if (!isMessageFile(file)) {
        std::u16string settings;
        hr = getDuvaSettingsPath(settings);
        if (SUCCEEDED(hr)) {
            // The export gets the path without its extension: settings folder /s gives base
            // /s/Temp and file /s/Temp.msg. Each export uses this same name, so a copy must be
            // imported before the next one starts.
            const std::u16string base = platform::path::join(settings, u"Temp");
            hr = mevro_->exportMSG(source, base);
            file = base + u".msg";
        }
    }
    std::u16string entryId;
    // Skipped after a failed export; otherwise a file left by an earlier copy could be imported in
    // place of this message.
    if (SUCCEEDED(hr)) hr = mevro_->importMSG(target.fullPath, file, entryId);
    if (FAILED(hr)) return LOG_FAILED(u" (CLocalMailAccess::copyItem)", hr);
    // Set only after a successful import, so a failed copy leaves the old id in place.
    target.entryId = entryId;
    return S_OK;
}

HRESULT CLocalMailAccess::deleteItem(const _DUVA_SYNC_ITEM& item) { return mevro_->deleteItem(item); }

HRESULT CLocalMailAccess::backupItem(const _DUVA_SYNC_ITEM& item, std::u16string restorePointName,
                                     _DUVA_BACKUP_INFO& info, std::int32_t) {
    // Local mail is saved on this PC, whatever the caller asked.
    return mevro_->backupItem(item, std::move(restorePointName), info, 0);
}

HRESULT CLocalMailAccess::createFolder(const _DUVA_SYNC_ITEM& item) { return mevro_->createFolder(item); }

HRESULT CLocalMailAccess::deleteFolder(const _DUVA_SYNC_ITEM& item) { return mevro_->deleteFolder(item); }

HRESULT CLocalMailAccess::cancelCopy() { return mevro_->cancelCopy(); }

HRESULT CLocalMailAccess::cancelEnum() { return mevro_->cancelEnum(); }

HRESULT CLocalMailAccess::checkFolderExist(std::u16string path, std::int32_t& exists) {
    return mevro_->checkFolderExist(std::move(path), exists);
}

char16_t CLocalMailAccess::pathSeparator() const { return mevro_->pathSeparator(); }
