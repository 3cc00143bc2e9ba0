/*
 * Copies, moves, deletes and measures whole folder trees. Copying and merging call themselves for
 * subfolders, work by path and stop at the first failure. Deleting and measuring instead keep an
 * explicit stack of levels in step with a FolderChain, so a deep tree costs no call stack. A move
 * renames where it can, and otherwise merges entry by entry or copies the tree and then deletes
 * the source.
 */
#include "platform/fs/Tree.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/fs/AttributeStore.h"
#include "platform/fs/Copy.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/FolderChain.h"
#include "platform/fs/Internal.h"
#include "platform/fs/Listing.h"
#include "platform/fs/Permissions.h"
#include "platform/fs/Rename.h"
#include "platform/fs/RootFolder.h"
#include "platform/path/Path.h"

namespace platform::fs {

using detail::errorAt;
using detail::native;

namespace {

// The link is built under a temporary name beside the target and put in place by one rename, so a
// failure before that leaves the old target as it was. The text is copied unchanged, so a relative
// link is read from its new folder afterwards.
HRESULT copyLink(const std::string& source, const std::string& target) {
    std::vector<char> buf(4096);
    ssize_t n;
    // readlink cuts a long text short without an error, so a result that fills the buffer may be
    // incomplete and is read again with twice the room: 4096 bytes returned for a buffer of 4096
    // lead to a try with 8192.
    while ((n = ::readlink(source.c_str(), buf.data(), buf.size())) >= static_cast<ssize_t>(buf.size()))
        buf.resize(buf.size() * 2);
    if (n < 0) return errorAt(errno, source);
    std::string text(buf.data(), static_cast<std::size_t>(n));
    struct statx st{};
    // A folder in the way is refused, and so is a read-only file. A link in the way skips the mode
    // test, since a link's own mode bits do not protect it. With nothing there the stat fails and
    // both tests fall away.
    if (detail::statPath(target, false, st) == 0) {
        if (S_ISDIR(st.stx_mode)) return E_ACCESSDENIED;
        if (!S_ISLNK(st.stx_mode) && detail::readOnlyMode(st.stx_mode)) return E_ACCESSDENIED;
    }
    std::string temp;
    // A name that is already taken leads to a new one, for at most 102 tries (attempts 0 to 101);
    // another error ends the loop at once.
    for (int attempt = 0;; ++attempt) {
        temp = detail::tempNameBeside(target);
        if (::symlink(text.c_str(), temp.c_str()) == 0) break;
        if (errno != EEXIST || attempt > 100) return errorAt(errno, temp);
    }
    if (int err = detail::renameInto(temp, target, true)) {
        ::unlink(temp.c_str());
        return errorAt(err, target);
    }
    return S_OK;
}

// Makes or reuses the target, carries the stored bits over, then copies the entries one by one. A
// failure leaves what was copied so far in place; clearing it up is left to the caller, as
// moveTree does.
HRESULT copyFolder(const std::u16string& source, const std::u16string& target) {
    std::string s = native(source), t = native(target);
    struct statx st{};
    if (int err = detail::statPath(s, false, st)) return errorAt(err, s);
    if (!S_ISDIR(st.stx_mode)) return hresultFromWin32(win32::ERROR_DIRECTORY);
    // A new folder is its owner's alone until it has the source's mode and group.
    FileInfo like;
    detail::fillInfo(st, like);
    if (int err = detail::makeFolder(AT_FDCWD, t.c_str(), &like)) {
        // EEXIST is accepted only when a real folder has the name, which is then merged into. A
        // file or a link there, even a link to a folder, returns the error.
        struct statx existing{};
        if (err != EEXIST || detail::statPath(t, false, existing) != 0 || !S_ISDIR(existing.stx_mode))
            return errorAt(err, t);
    }
    std::uint32_t stored = 0;
    if (int err = detail::readStoredBits(s, stored)) return errorAt(err, s);
    if (int err = detail::writeStoredBits(t, stored)) return errorAt(err, t);

    std::vector<DirEntry> entries;
    if (HRESULT hr = listFolder(source, entries); FAILED(hr)) return hr;
    for (const DirEntry& e : entries) {
        std::u16string from = path::join(source, e.name), to = path::join(target, e.name);
        HRESULT hr;
        // The link test has to come first: an entry can be a link and of type Folder at once, and
        // going by the type would treat the link as a folder to descend into.
        if (e.isLink) hr = copyLink(native(from), native(to));
        else if (e.type == EntryType::Folder) hr = copyFolder(from, to);
        else hr = copyFile(from, to, CopyOptions{});
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Empties the source into an existing target. Subfolders go through moveTree, which renames them
// when the target has no such name and comes back here when it has a folder of that name. After a
// failure the entries moved so far are in the target and the others still in the source.
HRESULT mergeFolder(const std::u16string& source, const std::u16string& target) {
    std::vector<DirEntry> entries;
    if (HRESULT hr = listFolder(source, entries); FAILED(hr)) return hr;
    for (const DirEntry& e : entries) {
        std::u16string from = path::join(source, e.name), to = path::join(target, e.name);
        // A link to a folder goes the way of files, because moveTree refuses whatever is not
        // itself a folder.
        HRESULT hr = (e.type == EntryType::Folder && !e.isLink) ? moveTree(from, to) : moveFile(from, to, true);
        if (FAILED(hr)) return hr;
    }
    std::string s = native(source);
    // rmdir takes only an empty folder, so an entry that appeared in the source during the merge
    // makes this fail instead of being lost.
    if (::rmdir(s.c_str()) != 0) return errorAt(errno, s);
    return S_OK;
}

// Guards against endless copying: copyFolder makes the target before it lists the source, so
// copying /a to /a/b would find b in /a, copy it to /a/b/b, and so on.
bool targetInsideSource(std::u16string_view source, std::u16string_view target) {
    return path::isInside(path::trimTrailing(target), path::trimTrailing(source));
}

} // namespace

HRESULT copyTree(std::u16string_view source, std::u16string_view target) {
    if (targetInsideSource(source, target)) return E_INVALIDARG;
    return copyFolder(path::trimTrailing(source), path::trimTrailing(target));
}

HRESULT moveTree(std::u16string_view source, std::u16string_view target) {
    if (targetInsideSource(source, target)) return E_INVALIDARG;
    std::u16string src = path::trimTrailing(source), dst = path::trimTrailing(target);
    std::string s = native(src), t = native(dst);
    struct statx st{};
    if (int err = detail::statPath(s, false, st)) return errorAt(err, s);
    if (!S_ISDIR(st.stx_mode)) return hresultFromWin32(win32::ERROR_DIRECTORY);
    struct statx existing{};
    // This check comes before the rename because rename replaces an empty folder but fails on a
    // full one. Sending both to the merge treats them alike.
    if (detail::statPath(t, false, existing) == 0) {
        if (!S_ISDIR(existing.stx_mode)) return hresultFromWin32(win32::ERROR_ALREADY_EXISTS);
        return mergeFolder(src, dst);
    }
    if (::rename(s.c_str(), t.c_str()) == 0) return S_OK;
    int err = errno;
    // EXDEV means that the two paths lie on different file systems, which a rename cannot cross.
    // With other errors a copy is not tried and the source stays where it is.
    if (err != EXDEV) return errorAt(err, t);
    // No target was found above, so the clean-up removes only what this copy made. The source is
    // still whole, and the error returned is the copy's, not the clean-up's.
    if (HRESULT hr = copyFolder(src, dst); FAILED(hr)) {
        deleteTree(dst);
        return hr;
    }
    // Reached only after a complete copy. If this fails, the target is complete and part of the
    // source may remain.
    return deleteTree(src);
}

namespace {

// Removes the entry `name` of the folder `parentFd` with everything below it, depth first,
// without recursion and without following a link: a link is removed itself, a folder swapped
// for a link on the way is left alone (0x80070005). Goes on past what it cannot remove and
// returns the first failure, with its path (below `where`) in `failedPath`.
HRESULT removeTreeAt(int parentFd, const std::string& name, const std::string& where, std::string* failedPath) {
    HRESULT first = S_OK;
    FolderChain chain(parentFd);
    auto note = [&](int err, const std::string& child) {
        if (first != S_OK) return;
        // The first three errors arise when a name does not lead to a folder as expected, for
        // example after it was swapped for a link. Removing a folder that still has entries may
        // give ENOTEMPTY or EEXIST, depending on the system, so both become one result.
        first = (err == ELOOP || err == ENOTDIR || err == EXDEV) ? E_ACCESSDENIED
                : err == ENOTEMPTY || err == EEXIST                ? hresultFromErrno(ENOTEMPTY)
                                                                   : hresultFromErrno(err);
        if (failedPath) {
            // With `where` "/r", the entered folders a and b and the child "f", the path is
            // "/r/a/b/f". An empty child means the current folder itself, and the last slash is
            // cut: "/r/a/b".
            std::string p = where + "/";
            for (const std::string& n : chain.names()) p += n + "/";
            *failedPath = child.empty() ? p.substr(0, p.size() - 1) : p + child;
        }
    };

    struct statx st{};
    if (int err = detail::statAt(parentFd, name.c_str(), false, st)) return entryError(err);
    if (!S_ISDIR(st.stx_mode)) {
        if (::unlinkat(parentFd, name.c_str(), 0) != 0) return entryError(errno);
        return S_OK;
    }
    if (int err = chain.enter(name)) {
        note(err, name);
        return first;
    }
    // The names still to be removed in one entered folder. `listed` tells a folder not yet read
    // from one whose names are used up, which would otherwise be read again. Levels and chain must
    // grow and shrink together, so that the last level belongs to chain.current().
    struct Level {
        std::vector<std::string> pending;
        bool listed = false;
    };
    std::vector<Level> levels(1);
    while (!levels.empty()) {
        const int fd = chain.current();
        if (fd >= 0 && !levels.back().listed) {
            levels.back().listed = true;
            if (int err = listNames(fd, levels.back().pending)) note(err, "");
        }
        if (fd < 0 || levels.back().pending.empty()) {
            // errno is still that of chain.current(), since no other call was made after it
            // failed.
            if (fd < 0) note(errno, "");
            // Everything below is gone (or what is left is noted): the folder itself.
            const std::string self = chain.names().back();
            const int up = chain.parent();
            // ENOENT is no failure, here and below: the entry is already gone, as wanted. A folder
            // that kept an entry fails with ENOTEMPTY, but the cause was noted earlier and stays
            // the result.
            if (up < 0) note(errno, self);
            else if (::unlinkat(up, self.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) note(errno, self);
            // The level ends whether or not its folder could be removed, and the parent goes on
            // with its next name.
            chain.leave();
            levels.pop_back();
            continue;
        }
        // The name is taken off the list before it is tried, so one that cannot be removed is not
        // tried again and the loop comes to an end.
        const std::string child = std::move(levels.back().pending.back());
        levels.back().pending.pop_back();
        if (int err = detail::statAt(fd, child.c_str(), false, st)) {
            if (err != ENOENT) note(err, child);
            continue;
        }
        if (S_ISDIR(st.stx_mode)) {
            if (int err = chain.enter(child)) {
                if (err != ENOENT) note(err, child);
                continue;
            }
            levels.emplace_back();
        } else if (::unlinkat(fd, child.c_str(), 0) != 0 && errno != ENOENT) {
            note(errno, child);
        }
    }
    return first;
}

} // namespace

HRESULT deleteTree(std::u16string_view path) {
    RootFolder parent;
    std::u16string name;
    if (HRESULT hr = openParentOfPath(path, parent, name); FAILED(hr)) return hr;
    return removeTreeAt(parent.fd(), native(name), native(parent.path()), nullptr);
}

// `where` is the full path of the entry's parent, so `failedPath` comes out as a full path and not
// as one relative to the root.
HRESULT deleteTree(const RootFolder& root, std::u16string_view rel, std::string* failedPath) {
    UniqueFd folder;
    std::string name;
    if (HRESULT hr = root.openParent(rel, folder, name); FAILED(hr)) return hr;
    return removeTreeAt(folder.get(), name, native(path::parent(root.pathOf(rel))), failedPath);
}

namespace {

// Adds the sizes of the files below the folder `start` (links to files count their target,
// links to folders are not entered), depth first without recursion.
HRESULT sizeBelow(int start, const std::u16string& where, std::uint64_t& total) {
    FolderChain chain(start);
    struct Level {
        std::vector<DirEntryInfo> entries;
        std::size_t next = 0;
    };
    std::vector<Level> levels(1);
    if (HRESULT hr = listFolderInfo(start, where, levels.back().entries); FAILED(hr)) return hr;
    while (!levels.empty()) {
        // `top` and `e` refer into `levels` and its lists, so they must not be used after the
        // push_back at the end, which may move them.
        Level& top = levels.back();
        if (top.next == top.entries.size()) {
            levels.pop_back();
            chain.leave();
            continue;
        }
        const DirEntryInfo& e = top.entries[top.next++];
        // Unlike a delete, this stops at the first failure; `total` then holds what was added up
        // to there.
        if (FAILED(e.status)) return e.status;
        if (e.type != EntryType::Folder) {
            total += e.info.size;
            continue;
        }
        if (e.isLink) continue;
        if (chain.depth() >= kMaxFolderDepth) return hresultFromWin32(win32::ERROR_FILENAME_EXCED_RANGE);
        if (int err = chain.enter(native(e.name))) return resolveError(err);
        Level below;
        const int fd = chain.current();
        if (fd < 0) return resolveError(errno);
        if (HRESULT hr = listFolderInfo(fd, where, below.entries); FAILED(hr)) return hr;
        levels.push_back(std::move(below));
    }
    return S_OK;
}

} // namespace

// Nothing here sets `total` to zero: the caller gives the starting value and can add up several
// folders in one variable.
HRESULT folderSize(std::u16string_view folder, std::uint64_t& total) {
    RootFolder root;
    if (HRESULT hr = RootFolder::open(folder, root); FAILED(hr))
        return hr == hresultFromWin32(win32::ERROR_DIRECTORY) ? hresultFromWin32(win32::ERROR_PATH_NOT_FOUND) : hr;
    return folderSize(root, u"", total);
}

HRESULT folderSize(const RootFolder& root, std::u16string_view rel, std::uint64_t& total) {
    UniqueFd fd;
    if (HRESULT hr = root.openFolder(rel, fd, true); FAILED(hr)) return hr;
    return sizeBelow(fd.get(), root.pathOf(rel), total);
}

} // namespace platform::fs
