#pragma once
// Whole folder trees, as a shell copies, moves and deletes them: silently, overwriting what
// is in the way. Copies and moves stop at the first failure; deletes remove all they can and
// report the first failure. Links are copied, moved and deleted as links and never followed.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error/HResult.h"

namespace platform::fs {

// Copies the folder `source` to the folder `target` (created when missing, merged into when
// present). A target inside the source gives 0x80070057. Read-only files in the way are
// refused (0x80070005). Folders made take their source's mode and group as files do (Copy.h).
HRESULT copyTree(std::u16string_view source, std::u16string_view target);
// Moves the folder `source` to `target`: one rename where it can, else a merge into an
// existing target or, across file systems, a copy followed by deleting the source.
HRESULT moveTree(std::u16string_view source, std::u16string_view target);
// Removes a folder with everything below it, read-only entries included, or a single file or
// link. Links are removed, not followed. The folders of `path` itself are the caller's; below
// it the tree is walked through descriptors, never by path, so a folder swapped for a link
// while it goes is left alone (0x80070005). Goes on past what cannot be removed and returns
// the first failure.
HRESULT deleteTree(std::u16string_view path);
// Adds the sizes of all files below the folder (links to files count their target; links to
// folders are not entered).
HRESULT folderSize(std::u16string_view folder, std::uint64_t& total);

class RootFolder;
// The same below a root (RootFolder.h). `failedPath`, when given, receives the path of the
// first entry that could not be removed.
HRESULT deleteTree(const RootFolder& root, std::u16string_view rel, std::string* failedPath = nullptr);
HRESULT folderSize(const RootFolder& root, std::u16string_view rel, std::uint64_t& total);

} // namespace platform::fs
