#pragma once
// The stored attribute bits, by path or by open descriptor. Used inside this folder only.
#include <cstdint>
#include <string>

#include "platform/fs/FileInfo.h"

namespace platform::fs::detail {

// The bits stored on the entry (links followed); 0 when none are stored or the file system
// keeps no extended attributes. Returns 0 or the errno of a real failure.
int readStoredBits(const std::string& path, std::uint32_t& bits);
int readStoredBitsFd(int fd, std::uint32_t& bits);
// The same for the entry `name` of the folder `dirfd` (AT_FDCWD: `name` is a path).
int readStoredBitsAt(int dirfd, const std::string& name, std::uint32_t& bits);
// Stores `bits` (removes the attribute for 0). A file system without extended attributes
// drops them: 0 is returned.
int writeStoredBits(const std::string& path, std::uint32_t bits);
int writeStoredBitsFd(int fd, std::uint32_t bits);

// Whether a file of this mode is read-only.
inline bool readOnlyMode(std::uint32_t mode) { return (mode & 0200) == 0; }
// The read-only state of what stands at the path (links followed): files by the write bit,
// folders by the stored bit. Missing entries are not read-only.
bool readOnlyAt(const std::string& path);
// The attribute bits of the entry at `path` from its info (as infoAt gives it): only the stored
// bits are read, and not for a dangling link. 0 or the errno of reading them.
int attributesOf(const std::string& path, const FileInfo& info, std::uint32_t& attributes);
// The same for the entry `name` of the folder `dirfd`. Without `fileStoredBits` a file's stored
// bits are not read (a folder's always are): it then has what its info and name tell.
int attributesAt(int dirfd, const std::string& name, const FileInfo& info, std::uint32_t& attributes,
                 bool fileStoredBits = true);

} // namespace platform::fs::detail
