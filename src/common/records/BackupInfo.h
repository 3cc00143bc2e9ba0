#pragma once
// What backupItem reports of one saved item: where the copy went and how big it is.
#include <cstdint>
#include <string>

struct _DUVA_BACKUP_INFO {
    std::uint64_t size = 0;      // the saved copy's size
    std::u16string savedPath;    // the saved copy's full path
};
