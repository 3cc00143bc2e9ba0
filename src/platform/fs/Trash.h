#pragma once
// The freedesktop.org trash, our recycle bin. An entry goes to the trash of its own file
// system: the home trash ($XDG_DATA_HOME/Trash) when it lies on the same file system as that
// folder, else $topdir/.Trash/$uid (when an administrator made $topdir/.Trash, sticky and no
// link) or $topdir/.Trash-$uid, $topdir being the mount point. The entry is renamed into
// "files/" under a free name; "info/<name>.trashinfo" records where it came from and when.
#include <string>
#include <string_view>

#include "platform/error/HResult.h"

namespace platform::fs {

struct TrashedEntry {
    std::u16string trashFolder;   // the trash used (the folder holding files/ and info/)
    std::u16string filesPath;     // where the entry now lies
    std::u16string infoPath;      // its .trashinfo file
};

// Moves a file, link or folder tree to the trash. Nothing is deleted when no trash can take
// it: the failure is returned and the entry stays where it was.
HRESULT moveToTrash(std::u16string_view path, TrashedEntry* trashed = nullptr);

} // namespace platform::fs
