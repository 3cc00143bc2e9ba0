#pragma once
// The permissions a copy takes from its source. Used inside this folder only.
#include <cstdint>

#include "platform/fs/FileInfo.h"

namespace platform::fs::detail {

// Gives the file or folder `fd`, made by us, the source's permission bits (a folder keeps its
// sticky bit and always lets its owner in, to be filled; set-id bits never go along) and its
// group. Where the group cannot be the
// source's, the copy keeps its own and its group bits are cut to what the source lets anyone
// do, so that nobody may do more with the copy than with the source. 0 or the errno.
int applyPermissions(int fd, std::uint32_t mode, std::uint32_t group, bool folder);

// Makes the folder `name` of `dirfd` with the mode and group of `like`, owner-only until it has
// them, so that it is never open to more people meanwhile. Without `like`: 0777 less the umask.
// 0 or the errno (EEXIST when something stands there).
int makeFolder(int dirfd, const char* name, const FileInfo* like);

// What a folder made with nothing to take after gets: its owner alone.
FileInfo ownerOnlyFolder();

// The process's umask, read without changing it (077 where it cannot be read).
std::uint32_t currentUmask();
// What a file or folder made in the folder `folderFd` takes where its source's permissions
// are not known: no more than that folder gives (a file without its execute bits), less the
// umask, and the folder's group. A folder that cannot be looked at gives its owner alone.
FileInfo likeFolderOf(int folderFd, bool folder);
// The same with the umask read by the caller already.
FileInfo likeFolderOf(int folderFd, bool folder, std::uint32_t umask);

} // namespace platform::fs::detail
