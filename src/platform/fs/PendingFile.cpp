/*
 * Writes a file under a temp name in the target's folder and gives it the target's name at commit.
 * The create calls drop any earlier temp file, check the target when replacing and end in
 * createTemp; write then appends, and commit sets permissions, time and bits, flushes, closes and
 * renames, in that order. Until the rename the target is not touched, so a failure before it
 * leaves the old file whole. A commit that fails early keeps the temp file until abandon, the next
 * create or the destructor removes it.
 */
#include "platform/fs/PendingFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/AttributeStore.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Internal.h"
#include "platform/fs/Permissions.h"
#include "platform/path/Path.h"

namespace platform::fs {

using detail::errorAt;
using detail::native;

namespace {

// What a replacing write may not overwrite: a folder, a FIFO, socket or device, or a read-only
// file (not a link, which is replaced as the link itself).
HRESULT checkReplaceable(int dirfd, const std::string& target) {
    struct statx st{};
    // A failed look, as for a missing target, counts as replaceable.
    if (detail::statAt(dirfd, target.c_str(), false, st) != 0) return S_OK;
    if (S_ISDIR(st.stx_mode) || detail::isSpecialMode(st.stx_mode)) return E_ACCESSDENIED;
    if (!S_ISLNK(st.stx_mode) && detail::readOnlyMode(st.stx_mode)) return E_ACCESSDENIED;
    return S_OK;
}

} // namespace

PendingFile::~PendingFile() { abandon(); }

HRESULT PendingFile::create(std::u16string_view target, bool replace, unsigned mode) {
    abandon();
    const std::u16string where = path::parent(target);
    const std::u16string name = path::name(target);
    if (name.empty()) return E_INVALIDARG;
    const std::string folderPath = where.empty() ? std::string(".") : native(where);
    UniqueFd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return errorAt(errno, folderPath);
    HRESULT hr = createTemp(folder.get(), native(name), target, replace, mode);
    // Plain paths report the whole path they took.
    if (SUCCEEDED(hr)) target_ = std::u16string(target);
    return hr;
}

HRESULT PendingFile::createAt(int folderFd, std::u16string_view name, bool replace, unsigned mode) {
    abandon();
    // A slash or ".." would let the name lead out of the folder the descriptor stands for.
    if (name.empty() || name == u"." || name == u".." || name.find(u'/') != std::u16string_view::npos)
        return E_INVALIDARG;
    return createTemp(folderFd, native(name), name, replace, mode);
}

HRESULT PendingFile::createInheritingAt(int folderFd, std::u16string_view name, bool replace) {
    HRESULT hr = createAt(folderFd, name, replace, 0600);
    // Set only after createAt, because createTemp resets the flag for every new file.
    inherit_ = SUCCEEDED(hr);
    return hr;
}

std::uint32_t processUmask() { return detail::currentUmask(); }

int PendingFile::inheritPermissions(const CommitOptions& options) {
    struct statx there{};
    // Only a regular file about to be replaced passes its permissions on. With a link, a missing
    // target or `replace` off, the folder decides, cut by the caller's umask or else the
    // process's.
    if (options.replace && detail::statAt(temp_.folderFd(), name_.c_str(), false, there) == 0 &&
        S_ISREG(there.stx_mode))
        return detail::applyPermissions(temp_.fd(), there.stx_mode, there.stx_gid, false);
    const FileInfo like = detail::likeFolderOf(temp_.folderFd(), false,
                                               options.umask ? *options.umask : detail::currentUmask());
    return detail::applyPermissions(temp_.fd(), like.mode, like.group, false);
}

HRESULT PendingFile::createTemp(int folderFd, const std::string& name, std::u16string_view target, bool replace,
                                unsigned mode) {
    if (replace) {
        HRESULT hr = checkReplaceable(folderFd, name);
        if (FAILED(hr)) return hr;
    }
    inherit_ = false;
    if (int err = TempFile::createIn(folderFd, temp_, mode)) return errorAt(err, name);
    name_ = name;
    target_ = std::u16string(target);
    // Clears the path of an earlier commit, so committedPath() is empty until this file has its
    // name.
    committed_.clear();
    return S_OK;
}

HRESULT PendingFile::write(const void* data, std::size_t size) {
    if (!temp_.valid()) return hresultFromWin32(win32::ERROR_INVALID_HANDLE);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // A write may take fewer bytes than asked: if 4 of 10 are taken, p moves on by 4 and the
        // loop goes round for the other 6. EINTR just repeats the call.
        ssize_t n = ::write(temp_.fd(), p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errorAt(errno, temp_.name());
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return S_OK;
}

HRESULT PendingFile::commit(const CommitOptions& options) {
    if (!temp_.valid()) return hresultFromWin32(win32::ERROR_INVALID_HANDLE);
    // Where a batch's flush came before, a crash may lose this change only: the file then stays
    // owner-only, never wider.
    if (inherit_) {
        if (int err = inheritPermissions(options)) return errorAt(err, temp_.name());
    }
    // Its time (and bits) before its name; a read-only bit once it has the name.
    UniqueFd readOnlyLater;
    // The bits are looked at only inside this branch: attributes given without a lastWriteTime
    // have no effect.
    if (options.lastWriteTime) {
        HRESULT hr;
        if (options.attributes) {
            HRESULT bits = S_OK;
            hr = stampFile(temp_.fd(), *options.lastWriteTime, *options.attributes & ~kAttrReadOnly, bits);
            // closeData below ends the use of the temp file's own descriptor, so a duplicate is
            // kept for setting the read-only bit after the rename.
            if (SUCCEEDED(hr) && (*options.attributes & kAttrReadOnly))
                readOnlyLater.reset(::fcntl(temp_.fd(), F_DUPFD_CLOEXEC, 0));
        } else {
            hr = setLastWriteTimeOf(temp_.fd(), *options.lastWriteTime);
        }
        if (FAILED(hr)) return hr;
    }
    if (options.flush && ::fsync(temp_.fd()) != 0) return errorAt(errno, temp_.name());
    // A close can still report a write error, so it comes before the rename, while the old file is
    // in place.
    if (int err = temp_.closeData()) return errorAt(err, temp_.name());
    // Numbered names replace only the last component; the folder stays the one written in.
    const std::u16string where = path::parent(target_);
    std::string name = name_;
    std::u16string taken = target_;
    if (options.replace) {
        // Checked again because the target may have changed since the create, and because a create
        // with `replace` off did not check it at all.
        HRESULT hr = checkReplaceable(temp_.folderFd(), name);
        if (FAILED(hr)) return hr;
        if (int err = temp_.commitNative(name, true))
            return (err == EISDIR || err == EACCES) ? E_ACCESSDENIED : errorAt(err, native(taken));
    } else {
        // The plain name is attempt 1, so nextName is first asked for 2: with keep-both names,
        // "report.txt" is followed by "report (2).txt". Only EEXIST moves on to another name, and
        // an empty name from nextName ends the search.
        for (unsigned attempt = 1;;) {
            int err = temp_.commitNative(name, false);
            if (err == 0) break;
            if (err != EEXIST || !options.nextName) return errorAt(err, native(taken), ExistsAs::FileExists);
            taken = options.nextName(++attempt);
            if (taken.empty()) return hresultFromWin32(win32::ERROR_FILE_EXISTS);
            name = native(path::name(taken));
        }
    }
    committed_ = std::move(taken);
    // The file already has its name here, so the outcome of this call does not change what commit
    // returns.
    if (readOnlyLater.valid()) setAttributesOf(readOnlyLater.get(), *options.attributes);
    return S_OK;
}

// Also runs when no temp file was made, from the first create or the destructor, so discard must
// accept an empty TempFile.
void PendingFile::abandon() { temp_.discard(); }

} // namespace platform::fs
