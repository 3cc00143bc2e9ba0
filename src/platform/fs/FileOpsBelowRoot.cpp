// The single-entry operations below a root: resolved without links, acted on through the
// folder's descriptor.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/fs/AttributeStore.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/FileTime.h"
#include "platform/fs/Internal.h"
#include "platform/fs/Permissions.h"
#include "platform/fs/Rename.h"
#include "platform/fs/Resolve.h"
#include "platform/fs/RootFolder.h"

namespace platform::fs {

namespace {

// A read-only folder keeps its bit in the stored attributes.
bool folderReadOnly(int folder, const std::string& name) {
    // Stored bits that cannot be read count as not read-only.
    std::uint32_t bits = 0;
    return detail::readStoredBitsAt(folder, name, bits) == 0 && (bits & kAttrReadOnly);
}

} // namespace

HRESULT getInfo(const RootFolder& root, std::u16string_view rel, FileInfo& info) {
    // An empty path means the root itself, which has no parent folder and name to look up, so its
    // own descriptor is asked.
    if (rel.empty()) {
        info = FileInfo{};
        struct statx st{};
        if (int err = detail::statFd(root.fd(), st)) return hresultFromErrno(err);
        detail::fillInfo(st, info);
        return S_OK;
    }
    UniqueFd folder;
    std::string name;
    if (HRESULT hr = root.openParent(rel, folder, name); FAILED(hr)) return hr;
    if (int err = detail::infoAt(folder.get(), name.c_str(), info)) return entryError(err);
    return S_OK;
}

// The parent folder is opened once and each later step names the entry relative to that
// descriptor, so renaming a folder on the way cannot redirect the operation.
HRESULT openFile(const RootFolder& root, std::u16string_view rel, bool read, bool write, OpenDisposition disposition,
                 UniqueFd& out) {
    UniqueFd folder;
    std::string name;
    if (HRESULT hr = root.openParent(rel, folder, name); FAILED(hr)) return hr;
    int flags = 0;
    if (read && write) flags |= O_RDWR;
    else if (write) flags |= O_WRONLY;
    else if (read) flags |= O_RDONLY;
    // Only a read-only regular file is refused here. A missing entry, a link or a folder passes on
    // to openRegularAt, which gives the matching error.
    if (write && disposition == OpenDisposition::OpenExisting) {
        struct statx st{};
        if (detail::statAt(folder.get(), name.c_str(), false, st) == 0 && S_ISREG(st.stx_mode) &&
            detail::readOnlyMode(st.stx_mode))
            return E_ACCESSDENIED;
    }
    if (disposition == OpenDisposition::OpenExisting && (read || write)) {
        // Only a plain read looks through a link; anything that writes acts on the entry itself.
        // Never a FIFO, socket or device.
        struct statx st{};
        // Opening for both reading and writing counts as writing, so the link is not followed
        // then; the resulting ELOOP becomes an access refusal.
        if (int err = detail::openRegularAt(folder.get(), name.c_str(), flags, !write, out, st))
            return err == EISDIR || err == ELOOP || err == EACCES ? E_ACCESSDENIED : entryError(err);
        return S_OK;
    }
    if (!read && !write) flags |= O_PATH;
    // Existing files to read or write have returned by now. What remains without O_NOFOLLOW is the
    // query handle on an existing entry, which therefore describes a link's target.
    if (write || disposition == OpenDisposition::CreateNew) flags |= O_NOFOLLOW;
    if (disposition == OpenDisposition::CreateNew) flags |= O_CREAT | O_EXCL;
    UniqueFd fd(::openat(folder.get(), name.c_str(), flags | O_CLOEXEC, 0666));
    if (!fd.valid()) {
        int err = errno;
        if (err == EISDIR || err == ELOOP) return E_ACCESSDENIED;
        return entryError(err, ExistsAs::FileExists);
    }
    struct statx st{};
    if (int err = detail::statFd(fd.get(), st)) return entryError(err);
    // Reached by a query handle, since O_PATH opens folders too.
    if (S_ISDIR(st.stx_mode)) return E_ACCESSDENIED;
    out = std::move(fd);
    return S_OK;
}

// The entry itself is looked at, not a link's target, so a link is removed even when it points to
// a read-only file.
HRESULT removeFile(const RootFolder& root, std::u16string_view rel, bool evenReadOnly) {
    UniqueFd folder;
    std::string name;
    if (HRESULT hr = root.openParent(rel, folder, name); FAILED(hr)) return hr;
    struct statx st{};
    if (int err = detail::statAt(folder.get(), name.c_str(), false, st)) return entryError(err);
    if (S_ISDIR(st.stx_mode) || detail::isSpecialMode(st.stx_mode)) return E_ACCESSDENIED;
    if (!evenReadOnly && S_ISREG(st.stx_mode) && detail::readOnlyMode(st.stx_mode)) return E_ACCESSDENIED;
    // Without AT_REMOVEDIR the call refuses a folder, so a swap after the look above cannot remove
    // one. Linux reports EISDIR, POSIX names EPERM.
    if (::unlinkat(folder.get(), name.c_str(), 0) != 0) {
        // A folder put in its place meanwhile.
        if (errno == EISDIR || errno == EPERM) return E_ACCESSDENIED;
        return entryError(errno);
    }
    return S_OK;
}

namespace {

// Makes only the last name; the folders above it must exist already. A null `like` means no model
// for mode and group.
HRESULT makeFolderBelow(const RootFolder& root, std::u16string_view rel, const FileInfo* like) {
    UniqueFd folder;
    std::string name;
    if (HRESULT hr = root.openParent(rel, folder, name); FAILED(hr)) return hr;
    if (int err = detail::makeFolder(folder.get(), name.c_str(), like)) return entryError(err, ExistsAs::AlreadyExists);
    return S_OK;
}

// Each new folder takes after `like` (a source's folders); without, after the folder it is made
// in when `likeParent`, else it gets 0777 less the umask.
HRESULT makePath(const RootFolder& root, std::u16string_view rel, const FolderLike* like, bool likeParent = false) {
    std::vector<std::string> names;
    if (!detail::splitRelative(rel, names)) return E_ACCESSDENIED;
    if (names.size() > kMaxFolderDepth + 1) return hresultFromWin32(win32::ERROR_FILENAME_EXCED_RANGE);
    // Mostly all but the last are there already: one look for all of them.
    UniqueFd cur;
    HRESULT hr = root.openNames(names.data(), names.size(), cur, false);
    // Success means the whole path stands and nothing is to be made; a failure other than a
    // missing folder is final.
    if (hr != hresultFromWin32(win32::ERROR_PATH_NOT_FOUND)) return hr;
    // Something is missing: step down from the root, making what is not there. Each step is a
    // real folder, made by us or by someone else meanwhile, never a link.
    int at = root.fd();
    // `at` is borrowed, first from the root and then from `cur`. For a/b/c with only a present,
    // level 0 opens a, level 1 makes b inside a and opens it, and level 2 does the same for c
    // inside b.
    for (std::size_t level = 0; level < names.size(); ++level) {
        const std::string& name = names[level];
        UniqueFd next(::openat(at, name.c_str(), detail::kSearchFolder | O_NOFOLLOW));
        if (!next.valid() && errno == ENOENT) {
            FileInfo info;
            const FileInfo* model = nullptr;
            if (like) {
                // The callback is asked only for folders that are missing, with the index of the
                // name in `rel`. When it has no model, the new folder is its owner's alone.
                if (!(*like)(level, info)) info = detail::ownerOnlyFolder();
                model = &info;
            } else if (likeParent) {
                // `at` may itself be a folder made one round earlier, so the limits of the deepest
                // existing folder carry down the new ones.
                info = detail::likeFolderOf(at, true);
                model = &info;
            }
            // EEXIST means someone made the entry since the failed open. That is no error yet: the
            // open below decides whether it is a real folder.
            if (int err = detail::makeFolder(at, name.c_str(), model); err != 0 && err != EEXIST)
                return entryError(err);
            // The new folder is opened by name with O_NOFOLLOW again, so a link put in its place
            // fails instead of leading out of the root.
            next.reset(::openat(at, name.c_str(), detail::kSearchFolder | O_NOFOLLOW));
        }
        if (!next.valid()) return resolveError(errno);
        // The move closes the previous level's descriptor, so `at` must be set anew right after
        // it.
        cur = std::move(next);
        at = cur.get();
    }
    return S_OK;
}

} // namespace

HRESULT createFolder(const RootFolder& root, std::u16string_view rel) { return makeFolderBelow(root, rel, nullptr); }

HRESULT createFolder(const RootFolder& root, std::u16string_view rel, const FileInfo& like) {
    return makeFolderBelow(root, rel, &like);
}

HRESULT createPath(const RootFolder& root, std::u16string_view rel) { return makePath(root, rel, nullptr); }

HRESULT createPath(const RootFolder& root, std::u16string_view rel, const FolderLike& like) {
    return makePath(root, rel, &like);
}

// makePath looks at the parent's permissions only when it gets no callback, hence the null.
HRESULT createPathLikeParents(const RootFolder& root, std::u16string_view rel) {
    return makePath(root, rel, nullptr, true);
}

HRESULT removeFolder(const RootFolder& root, std::u16string_view rel) {
    UniqueFd folder;
    std::string name;
    if (HRESULT hr = root.openParent(rel, folder, name); FAILED(hr)) return hr;
    struct statx st{};
    if (int err = detail::statAt(folder.get(), name.c_str(), false, st)) return entryError(err);
    // Unlike the version that takes a full path, a link to a folder is not removed here.
    if (S_ISLNK(st.stx_mode)) return E_ACCESSDENIED;
    if (!S_ISDIR(st.stx_mode)) return hresultFromWin32(win32::ERROR_DIRECTORY);
    // Tested before the call, because removal depends on the rights to the parent folder and the
    // kernel does not know the stored bit.
    if (folderReadOnly(folder.get(), name)) return E_ACCESSDENIED;
    if (::unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR) != 0) {
        int err = errno;
        if (err == EEXIST) err = ENOTEMPTY;
        if (err == ENOTDIR) return E_ACCESSDENIED;  // swapped for something else meanwhile
        return entryError(err);
    }
    return S_OK;
}

HRESULT setLastWriteTime(const RootFolder& root, std::u16string_view rel, std::uint64_t ticks) {
    UniqueFd folder;
    std::string name;
    if (HRESULT hr = root.openParent(rel, folder, name); FAILED(hr)) return hr;
    return setLastWriteTimeAt(folder.get(), name, ticks);
}

// The read-only test covers regular files only; folders and links get their time set whatever
// their mode.
HRESULT setLastWriteTimeAt(int folderFd, const std::string& name, std::uint64_t ticks) {
    struct statx st{};
    if (int err = detail::statAt(folderFd, name.c_str(), false, st)) return entryError(err);
    if (S_ISREG(st.stx_mode) && detail::readOnlyMode(st.stx_mode)) return E_ACCESSDENIED;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = unixFromTicks(ticks);
    // With AT_SYMLINK_NOFOLLOW a link's own time changes, so a target outside the root is not
    // touched.
    if (::utimensat(folderFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return entryError(errno);
    return S_OK;
}

// Both parent folders are opened before either entry is looked at, so a missing target folder is
// reported ahead of a missing source.
HRESULT moveFile(const RootFolder& root, std::u16string_view from, std::u16string_view to, bool replace) {
    UniqueFd fromFolder, toFolder;
    std::string fromName, toName;
    if (HRESULT hr = root.openParent(from, fromFolder, fromName); FAILED(hr)) return hr;
    if (HRESULT hr = root.openParent(to, toFolder, toName); FAILED(hr)) return hr;
    struct statx st{};
    if (int err = detail::statAt(fromFolder.get(), fromName.c_str(), false, st)) return entryError(err);
    struct statx there{};
    // Moving an entry onto its own name without `replace` also ends here as already existing. A
    // link in the way passes the second test and is itself replaced, whatever it points to.
    if (detail::statAt(toFolder.get(), toName.c_str(), false, there) == 0) {
        if (!replace) return hresultFromWin32(win32::ERROR_ALREADY_EXISTS);
        if (S_ISDIR(there.stx_mode) || (S_ISREG(there.stx_mode) && detail::readOnlyMode(there.stx_mode)))
            return E_ACCESSDENIED;
    }
    if (int err = detail::renameAt(fromFolder.get(), fromName, toFolder.get(), toName, replace)) {
        // There is no copying here as in the version that takes full paths; the source stays and
        // the caller has to handle this result.
        if (err == EXDEV) return hresultFromWin32(win32::ERROR_NOT_SAME_DEVICE);
        return entryError(err);
    }
    return S_OK;
}

} // namespace platform::fs
