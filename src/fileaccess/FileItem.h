#pragma once
// One file or folder of a listing. Records and list nodes are made by the library and freed
// by it (CFolderAccess::destoryList, CFolderAccess::releaseItem).
#include <cstdint>
#include <list>
#include <string>

#include "common/Export.h"
#include "common/records/ItemPath.h"
#include "common/records/KvFileTime.h"
#include "common/records/SharedText.h"

struct DUVA_EXPORT _DUVA_FILE_ITEM {
    std::int32_t kind = 0;                 // 1 folder, 0 file
    std::uint32_t attributes = 0;          // filled by enumFolderWithInfo, left at 0 by enumFolder
    KVFILETIME time = defaultFileTime();   // a file's last write with enumFolderWithInfo, else 2000-01-01
    std::uint64_t size = 0;                // a file's size with enumFolderWithInfo, else 0
    ItemPath fullPath;                     // the folder's part shared by its records, the name once
    ItemPath relativePath;                 // below the listing's base folder, '/'-separated
    SharedText name;
    std::list<_DUVA_FILE_ITEM*> children;  // a folder's own entries
};

using FileItemList = std::list<_DUVA_FILE_ITEM*>;
