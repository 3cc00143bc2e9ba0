// The sharing server's part of CDorvik: the record of a shared folder.
#include "common/log/DebugLog.h"
#include "dataio/Dorvik.h"
#include "platform/fs/FileInfo.h"

// Fills a local record step by step and hands it over at the end, so a failed look-up or listing
// leaves the caller's record untouched.
HRESULT CDorvik::getFolderInfo(const std::u16string& path, _DUVA_FOLDER_ITEM& record) {
    constexpr const char16_t* kMethod = u" (CDorvik::getFolderInfo)";
    platform::fs::FileInfo info;
    // Only the result counts: a path that cannot be looked up fails before any listing.
    RETURN_IF_FAILED(kMethod, platform::fs::getInfo(path, info));
    _DUVA_FOLDER_ITEM folder;
    folder.name = path;
    RETURN_IF_FAILED(kMethod, _hasSubFolder(path, folder.hasSubFolders));
    // A folder without sub-folders is spared this listing.
    if (folder.hasSubFolders) RETURN_IF_FAILED(kMethod, getSubFolders(path, folder.children));
    _getFolderIconInfo(dataio::icons::FolderIconContext::fromSystem(), path, folder.icon);
    record = std::move(folder);
    return S_OK;
}
