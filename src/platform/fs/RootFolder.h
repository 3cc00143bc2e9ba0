#pragma once
// The folder that bounds a run's file operations: a task's folder, the restore root, an
// extract destination, a shared folder of the sharing server.
//
// Every operation that takes a RootFolder and a relative path ('/'-separated, no empty, "." or
// ".." component) resolves each folder on the way below the root at the moment it acts, without
// following any link (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, else an O_NOFOLLOW
// walk), and acts on the last name through that folder's descriptor (mkdirat, openat,
// renameat, unlinkat, fchmod, ...). A folder on the way that is a link, or not a folder,
// fails with E_ACCESSDENIED (0x80070005); a missing one with 0x80070003. So a link, or a
// folder swapped for one while a run goes on, never takes an operation outside the root.
// What the last name itself may be is each operation's own rule (FileOps.h, Copy.h, ...):
// a link there is read through only where an operation reads a source, and is otherwise
// replaced or removed as the link itself.
//
// The root's own path is the caller's choice and is opened as given, links included.
// Relative paths are at most kMaxFolderDepth + 1 names long (ERROR_FILENAME_EXCED_RANGE).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/HResult.h"
#include "platform/error/Win32Error.h"
#include "platform/handle/UniqueFd.h"

namespace platform::fs {

// How deep folders may nest below a root. Listings fail beyond it; every walk of a tree keeps
// its memory and descriptors within what this depth needs.
constexpr std::size_t kMaxFolderDepth = 4096;

class RootFolder {
public:
    RootFolder() = default;
    RootFolder(RootFolder&&) noexcept = default;
    RootFolder& operator=(RootFolder&&) noexcept = default;

    // Opens the folder at `path`. A missing one gives 0x80070003, something that
    // is not a folder 0x8007010B.
    static HRESULT open(std::u16string_view path, RootFolder& out);

    bool valid() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    const std::u16string& path() const { return path_; }
    // The full path of `rel` below the root (for messages and records).
    std::u16string pathOf(std::u16string_view rel) const;

    // The folder `rel` itself (empty: the root), every step a real folder. With `forReading`
    // the descriptor can be listed and locked; otherwise it only serves *at calls.
    HRESULT openFolder(std::u16string_view rel, UniqueFd& out, bool forReading = false) const;
    // The folder that holds the last name of `rel` (not empty), and that name.
    HRESULT openParent(std::u16string_view rel, UniqueFd& folder, std::string& name) const;
    // The same for a path already split into native names (names[0..count) is the folder).
    HRESULT openNames(const std::string* names, std::size_t count, UniqueFd& out, bool forReading) const;
    // Whether an operation on `rel` could act now: each folder on the way that is there is a
    // real folder (0x80070005 for a link or a file); folders still missing are fine, since
    // the operation may make them. The last name is not looked at.
    HRESULT checkParents(std::u16string_view rel) const;

private:
    UniqueFd fd_;
    std::u16string path_;
};

// The root `parent(path)` and the last name of `path`, for the path-based operations that act
// on their last step as the root-based ones do.
HRESULT openParentOfPath(std::u16string_view path, RootFolder& root, std::u16string& name);

// The code of an errno met while resolving the folders on the way: links and non-folders are
// E_ACCESSDENIED, a missing folder 0x80070003.
HRESULT resolveError(int err);
// The code of an errno met at the last step, in a folder that was there: ENOENT is 0x80070002.
HRESULT entryError(int err, ExistsAs exists = ExistsAs::AlreadyExists);

} // namespace platform::fs
