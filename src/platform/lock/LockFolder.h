#pragma once
// The folders and files that carry named locks, opened without following links and checked:
// the per-user folder must be ours and closed to everyone else (0700); the machine-wide one a
// real folder that everybody may write and nobody may clear of others' files (01777), made by
// whichever user comes first. What this makes appears only with its final mode (the shared
// folder 01777, a shared lock file 0644, whatever the umask), so every user may use it from its
// first moment.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/lock/LockFd.h"
#include "platform/lock/LockName.h"

namespace platform::lock {

// The machine-wide lock folder: $DUVA_GLOBAL_LOCK_DIR when absolute, else /tmp/BRIMVALE-global.
std::string machineLockFolder();

// Opens `path` as the lock folder of `scope` and checks it; for the machine-wide scope it is
// created when missing. Returns 0 or a Win32 error (5 when the folder fails the check).
std::uint32_t openLockFolder(const std::string& path, LockScope scope, LockFd& out);

// The scope's folder: the runtime folder (User) or machineLockFolder() (Machine).
std::uint32_t openScopeFolder(LockScope scope, LockFd& out);

// Walks (creating as needed) the folder pieces of `parts` below `dir`; `out` gets the folder
// that holds the lock files.
std::uint32_t openLockSubFolders(const LockFd& dir, const std::vector<std::string>& parts, LockScope scope,
                                 LockFd& out);

// Opens the lock file `name` in `dir`, creating it when missing; refuses anything but a
// regular file of one name (a link, a device or a second name of somebody's file).
std::uint32_t openLockFile(const LockFd& dir, const std::string& name, LockScope scope, LockFd& out);

} // namespace platform::lock
