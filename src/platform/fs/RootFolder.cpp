/*
 * Holds a folder open and resolves relative paths below it into descriptors. openFolder and
 * openParent split the path and pass the names to openNames, which checks that the root is open
 * and the depth allowed before it resolves them. checkParents takes the same route first and walks
 * by itself when something is missing. Failures on the way are turned into HRESULTs by
 * resolveError.
 */
#include "platform/fs/RootFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/error/Win32Error.h"
#include "platform/fs/Internal.h"
#include "platform/fs/Resolve.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace platform::fs {

HRESULT resolveError(int err) {
    switch (err) {
    case ELOOP:
    case ENOTDIR:
    // openat2 reports EXDEV when a step would leave the folder it started from.
    case EXDEV:
        return E_ACCESSDENIED;
    case ENOENT:
        return hresultFromWin32(win32::ERROR_PATH_NOT_FOUND);
    default:
        return hresultFromErrno(err);
    }
}

HRESULT entryError(int err, ExistsAs exists) {
    return err == ENOENT ? hresultFromWin32(win32::ERROR_FILE_NOT_FOUND) : hresultFromErrno(err, exists);
}

HRESULT RootFolder::open(std::u16string_view path, RootFolder& out) {
    std::u16string p = path::trimTrailing(path);
    if (p.empty()) return E_INVALIDARG;
    std::string native = toUtf8(p);
    UniqueFd fd(::open(native.c_str(), detail::kSearchFolder));
    if (!fd.valid()) {
        // Kept before statPath, whose own system call may overwrite errno.
        int err = errno;
        if (err == ENOTDIR) {
            // Both "/a/file" and "/a/file/b" give ENOTDIR when "/a/file" is a file. The look
            // succeeds for the first, which is then no folder, and fails for the second, which
            // counts as not found.
            struct statx st{};
            // The last step is something else than a folder; a step before it is a missing folder.
            if (detail::statPath(native, true, st) == 0) return hresultFromWin32(win32::ERROR_DIRECTORY);
        }
        if (err == ENOENT || err == ENOTDIR) return hresultFromWin32(win32::ERROR_PATH_NOT_FOUND);
        return hresultFromErrno(err);
    }
    // Set together and after every check, so a failed open leaves the caller's root as it was.
    out.fd_ = std::move(fd);
    out.path_ = std::move(p);
    return S_OK;
}

std::u16string RootFolder::pathOf(std::u16string_view rel) const { return path::join(path_, rel); }

HRESULT RootFolder::openNames(const std::string* names, std::size_t count, UniqueFd& out, bool forReading) const {
    if (!valid()) return E_INVALIDARG;
    if (count > kMaxFolderDepth + 1) return hresultFromWin32(win32::ERROR_FILENAME_EXCED_RANGE);
    int err = detail::openFolderBelow(fd_.get(), names, count, forReading ? detail::kReadFolder : detail::kSearchFolder,
                                      out);
    return err ? resolveError(err) : S_OK;
}

HRESULT RootFolder::openFolder(std::u16string_view rel, UniqueFd& out, bool forReading) const {
    std::vector<std::string> names;
    if (!detail::splitRelative(rel, names)) return E_ACCESSDENIED;
    return openNames(names.data(), names.size(), out, forReading);
}

HRESULT RootFolder::openParent(std::u16string_view rel, UniqueFd& folder, std::string& name) const {
    std::vector<std::string> names;
    if (!detail::splitRelative(rel, names) || names.empty()) return E_ACCESSDENIED;
    // Counted here with the last name included, since openNames gets one name fewer: a path of
    // 4098 names would pass its limit of 4097.
    if (names.size() > kMaxFolderDepth + 1) return hresultFromWin32(win32::ERROR_FILENAME_EXCED_RANGE);
    // With a single name the count is 0, which opens the root itself again.
    if (HRESULT hr = openNames(names.data(), names.size() - 1, folder, false); FAILED(hr)) return hr;
    name = std::move(names.back());
    return S_OK;
}

HRESULT RootFolder::checkParents(std::u16string_view rel) const {
    std::vector<std::string> names;
    if (!detail::splitRelative(rel, names) || names.empty()) return E_ACCESSDENIED;
    if (names.size() > kMaxFolderDepth + 1) return hresultFromWin32(win32::ERROR_FILENAME_EXCED_RANGE);
    UniqueFd cur;
    HRESULT hr = openNames(names.data(), names.size() - 1, cur, false);
    // Success and every other error are final; a missing folder alone needs the closer look, as it
    // does not tell which step was missing.
    if (hr != hresultFromWin32(win32::ERROR_PATH_NOT_FOUND)) return hr;
    // Something is missing: every step up to it must still be a real folder.
    int at = fd_.get();
    // The bound leaves out the last name. For "a/b/c", a and b are opened.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        UniqueFd next(::openat(at, names[i].c_str(), detail::kSearchFolder | O_NOFOLLOW));
        // Nothing can stand below a missing folder, so the steps checked so far settle it.
        if (!next.valid()) return errno == ENOENT ? S_OK : resolveError(errno);
        // The next folder is opened relative to this one, so cur has to keep it open; the previous
        // descriptor closes here, after its last use.
        cur = std::move(next);
        at = cur.get();
    }
    // Reached when the folder missing at first has appeared since.
    return S_OK;
}

HRESULT openParentOfPath(std::u16string_view path, RootFolder& root, std::u16string& name) {
    std::u16string p = path::trimTrailing(path);
    name = path::name(p);
    if (!path::isPlainName(name)) return E_INVALIDARG;
    std::u16string parent = path::parent(p);
    // A bare name has no parent part, so its root is the current folder.
    return RootFolder::open(parent.empty() ? u"." : std::u16string_view(parent), root);
}

} // namespace platform::fs
