#pragma once
// Where a folder's icon comes from: the file that holds it and its index there. Travels with
// folder listings and is stored with a task's remote Folder 2.
#include <cstdint>
#include <string>

struct _FOLDER_ICON {
    std::u16string iconFile;     // as the icon lookup names it
    std::int32_t iconIndex = 0;

    friend bool operator==(const _FOLDER_ICON&, const _FOLDER_ICON&) = default;
};
