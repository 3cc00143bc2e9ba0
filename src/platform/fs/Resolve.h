#pragma once
// Resolving folders below a folder descriptor without ever following a link. Used inside this
// folder only; RootFolder.h is the interface.
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle/UniqueFd.h"

namespace platform::fs::detail {

// Descriptor flags of a folder that is only looked through (search permission is enough) and
// of one that is read (listed, locked).
constexpr int kSearchFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kReadFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The native names of a relative path ('/'-separated). An empty path has no names. False for a
// path that could leave its folder: absolute, an empty, "." or ".." component, a NUL.
bool splitRelative(std::u16string_view rel, std::vector<std::string>& names);

// Opens names[0..count) below `dirfd`, each step a real folder, the last one with `flags`
// (kSearchFolder or kReadFolder); count 0 opens `dirfd` itself again. Uses openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has it, else one openat with
// O_NOFOLLOW per name. 0 or the errno: ELOOP or ENOTDIR when a step is a link or no folder,
// ENOENT when one is missing.
int openFolderBelow(int dirfd, const std::string* names, std::size_t count, int flags, UniqueFd& out);

} // namespace platform::fs::detail
