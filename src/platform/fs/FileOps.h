#pragma once
// Single-entry operations: open and create files, remove files and folders, create folders,
// set the last-write time, move. The layer enforces read-only itself, so root and a user
// see the same refusals (0x80070005).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/error/HResult.h"
#include "platform/fs/FileInfo.h"
#include "platform/handle/UniqueFd.h"

namespace platform::fs {

// The descriptor that openFile hands back.
using platform::UniqueFd;

enum class OpenDisposition { OpenExisting, CreateNew };

// Opens a file for reading and/or writing (neither: a handle for queries only). CreateNew
// fails with 0x80070050 when anything stands at the path. Write access to a read-only file
// and any access to a folder are refused with 0x80070005; so is reading or writing a FIFO,
// socket or device, which is never opened (nothing waits for a writer or a reader).
HRESULT openFile(std::u16string_view path, bool read, bool write, OpenDisposition disposition, UniqueFd& out);
// Removes a file or a link. A folder or a read-only file is refused with 0x80070005.
HRESULT removeFile(std::u16string_view path);
// Creates one folder (mode 0777 less the umask). Anything already there gives 0x800700B7.
HRESULT createFolder(std::u16string_view path);
// Removes one empty folder (or a link to a folder). A read-only folder gives 0x80070005, one
// that holds entries 0x80070091, something that is no folder 0x8007010B.
HRESULT removeFolder(std::u16string_view path);
// Sets the last-write time (100-ns ticks since 1601), links followed. A read-only file is
// refused, as a write would be.
HRESULT setLastWriteTime(std::u16string_view path, std::uint64_t ticks);
// The same for a file of ours open as `fd` (one still being written: no read-only check).
HRESULT setLastWriteTimeOf(int fd, std::uint64_t ticks);
// Moves or renames a file, link or folder in one step; across file systems a file is copied
// beside the target and renamed into place, then the source removed (folders: Tree.h).
// With `replace` an existing target is swapped atomically, unless it is a folder or a
// read-only file (0x80070005); without it an existing target gives 0x800700B7.
HRESULT moveFile(std::u16string_view source, std::u16string_view target, bool replace);
// Reads a whole small file; more than `maxBytes` gives 0x800700DF.
HRESULT readFile(std::u16string_view path, std::string& bytes, std::size_t maxBytes);

// The same operations below a root (RootFolder.h): the folders on the way are resolved without
// links; the last name is acted on through its folder's descriptor.
class RootFolder;
// Opening an existing file only to read it reads through a link at the last step (a linked
// file is read as the file it points to); opening to write never follows one (0x80070005).
HRESULT openFile(const RootFolder& root, std::u16string_view rel, bool read, bool write, OpenDisposition disposition,
                 UniqueFd& out);
// Removes the file or link itself. A folder or a FIFO, socket or device gives 0x80070005, so
// does a read-only file unless `evenReadOnly`.
HRESULT removeFile(const RootFolder& root, std::u16string_view rel, bool evenReadOnly = false);
HRESULT createFolder(const RootFolder& root, std::u16string_view rel);
// The same with the mode and group of `like` (a source folder): made owner-only and given them
// at once, so never open to more people than the source is (detail in copyFile, Copy.h).
HRESULT createFolder(const RootFolder& root, std::u16string_view rel, const FileInfo& like);
// Creates every missing folder of `rel`, the outermost first; folders already there are fine,
// anything else on the way gives 0x80070005. New folders get 0777 less the umask.
HRESULT createPath(const RootFolder& root, std::u16string_view rel);
// For a new folder at `level` of a path (0: its first name), the folder whose mode and group it
// takes, filled into `like`; false when there is none: the new folder is then its owner's alone.
using FolderLike = std::function<bool(std::size_t level, FileInfo& like)>;
// The same, each new folder made as createFolder with `like` makes it.
HRESULT createPath(const RootFolder& root, std::u16string_view rel, const FolderLike& like);
// The same for folders whose source's permissions are not known (it lies on another PC): each
// new folder is open to no more people than the folder it is made in (that folder's mode less
// the umask, and its group; always with its owner's own rights).
HRESULT createPathLikeParents(const RootFolder& root, std::u16string_view rel);
// E_ACCESSDENIED when the entry `name` of the open folder cannot be replaced by a file: a
// folder, a read-only file, a FIFO, socket or device. Nothing standing there is fine.
HRESULT checkReplaceableAt(int folderFd, std::u16string_view name);
// Opens the regular file `name` of the open folder to read, through a link at that step only
// when `follow`. What stands there is looked at before it is opened: a folder, a link (when
// not `follow`), a FIFO, socket or device is refused with 0x80070005 and never opened.
HRESULT openRegularAt(int folderFd, std::u16string_view name, bool follow, UniqueFd& out);
// One empty folder. A link where a folder should be gives 0x80070005 (it is no folder of the
// root's); something else 0x8007010B; a read-only folder 0x80070005; one with entries 0x80070091.
HRESULT removeFolder(const RootFolder& root, std::u16string_view rel);
// The entry's own time (a link's, never its target's). A read-only file is refused.
HRESULT setLastWriteTime(const RootFolder& root, std::u16string_view rel, std::uint64_t ticks);
// The same for the entry `name` of a folder opened below a root (RootFolder::openParent).
HRESULT setLastWriteTimeAt(int folderFd, const std::string& name, std::uint64_t ticks);
// Renames a file, link or folder within the root in one step (not across file systems:
// 0x80070011). Without `replace` a taken name gives 0x800700B7; with it a folder or a read-only
// file in the way gives 0x80070005.
HRESULT moveFile(const RootFolder& root, std::u16string_view from, std::u16string_view to, bool replace);

} // namespace platform::fs
