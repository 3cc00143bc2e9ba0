#pragma once
// Helpers shared by the files of this folder only.
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "platform/error/Win32Error.h"
#include "platform/fs/FileInfo.h"
#include "platform/handle/UniqueFd.h"

namespace platform::fs::detail {

std::string native(std::u16string_view path);

// statx relative to `dirfd` (AT_FDCWD for a plain path). 0 or the errno.
int statAt(int dirfd, const char* path, bool follow, struct statx& st);
inline int statPath(const std::string& path, bool follow, struct statx& st) {
    return statAt(AT_FDCWD, path.c_str(), follow, st);
}
int statFd(int fd, struct statx& st);

// The info of what stands at `path`: links are followed for everything but `isLink`; a link
// whose target is missing is a dangling file with the link's own times. 0 or the errno.
int infoAt(int dirfd, const char* path, FileInfo& info);
void fillInfo(const struct statx& st, FileInfo& info);
// The same for an entry the directory says is a link: the target is looked at first, so a
// link that resolves costs one statx.
int linkInfoAt(int dirfd, const char* path, FileInfo& info);

inline bool isFolderMode(std::uint32_t mode) { return S_ISDIR(mode); }
// A FIFO, socket or device: no file of ours to read, write, replace or remove.
inline bool isSpecialMode(std::uint32_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

// Opens the regular file `name` of the folder `dirfd` (AT_FDCWD: a path) with `flags` (an
// access mode, no O_CREAT), never blocking and never opening anything else: what stands there
// is looked at first (through a link when `follow`), the descriptor again once open, so a
// FIFO, socket or device is never opened for reading or writing, and one swapped in between
// is let go at once. 0 or the errno: EISDIR for a folder, EACCES for a special file, ELOOP for
// a link when not `follow`. `st` receives the open file's statx.
int openRegularAt(int dirfd, const char* name, int flags, bool follow, UniqueFd& out, struct statx& st);
inline HRESULT errorAt(int err, const std::string& path, ExistsAs exists = ExistsAs::AlreadyExists) {
    return hresultFromErrnoAt(err, path, exists);
}
inline HRESULT win32Error(std::uint32_t code) { return hresultFromWin32(code); }

// Marks the open file or folder `fd` as our temp entry `name` (TempFile.h). 0 or the errno; a
// file system without extended attributes takes no mark, and that is no failure.
int markTemp(int fd, const std::string& name);

// The parent folder of a native path ("." for a bare name).
std::string parentOf(const std::string& path);
std::string nameOf(const std::string& path);

} // namespace platform::fs::detail
