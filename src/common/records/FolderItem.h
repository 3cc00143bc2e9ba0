#pragma once
// One folder as a folder browser shows it.
#include <cstdint>
#include <list>
#include <string>

#include "common/records/FolderIcon.h"

// The folder kind of anything that is no mail folder.
constexpr std::int32_t FOLDER_KIND_NOT_MAIL = 14;

struct _DUVA_FOLDER_ITEM {
    std::int32_t hasSubFolders = 0;   // 1 when the folder holds at least one sub-folder
    std::u16string name;              // the folder's name (a server's shared root: its full path)
    std::int32_t folderKind = FOLDER_KIND_NOT_MAIL;
    _FOLDER_ICON icon;
    std::list<_DUVA_FOLDER_ITEM> children;   // one level, filled by some listings only
};

using FolderItemList = std::list<_DUVA_FOLDER_ITEM>;
