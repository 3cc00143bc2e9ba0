#pragma once
// Renaming into place and temp names beside a target. Used inside this folder only.
#include <fcntl.h>
#include <string>

namespace platform::fs::detail {

// renameat(2) between two folders' descriptors (AT_FDCWD for plain paths); without `replace`
// an existing target fails with EEXIST, atomically where the file system can. 0 or the errno.
int renameAt(int fromDir, const std::string& from, int toDir, const std::string& to, bool replace);
inline int renameInto(const std::string& from, const std::string& to, bool replace) {
    return renameAt(AT_FDCWD, from, AT_FDCWD, to, replace);
}
// Both names relative to one folder `dirfd`.
inline int renameIntoAt(int dirfd, const std::string& from, const std::string& to, bool replace) {
    return renameAt(dirfd, from, dirfd, to, replace);
}
// Puts a written file in place under `to`: with `replace` what stands there is replaced in one
// step unless it is a folder (EISDIR), a read-only file or a FIFO, socket or device (EACCES);
// without, a taken name gives
// EEXIST. 0 or the errno.
int commitAt(int fromDir, const std::string& from, int toDir, const std::string& to, bool replace);
// A fresh, unlikely temp name (TempFile.h): ".duva-tmp-<12 hex digits>".
std::string tempName();
// The same name in the target's folder.
std::string tempNameBeside(const std::string& target);

} // namespace platform::fs::detail
