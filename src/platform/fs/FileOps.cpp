/*
 * Acts on one entry named by a path: each operation turns the UTF-16 path into a native string,
 * makes its system call and turns a failing errno into an HRESULT, mostly through errorAt. Where
 * the entry's kind or read-only state decides a refusal, it is looked at before the call, because
 * the kernel would let root write and lets unlink pass over a file's own mode. moveFile combines
 * the others: a rename first, and across file systems copyFile or recreateLink followed by
 * unlinking the source.
 */
#include "platform/fs/FileOps.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/fs/AttributeStore.h"
#include "platform/fs/Copy.h"
#include "platform/fs/FileTime.h"
#include "platform/fs/Internal.h"
#include "platform/fs/Rename.h"
#include "platform/text/Utf.h"

namespace platform::fs {

using detail::errorAt;
using detail::native;

// An existing file to be read or written goes through openRegularAt; creating a file and opening a
// handle for queries go through plain open. `out` takes the plain route's descriptor only after
// the last check.
HRESULT openFile(std::u16string_view path, bool read, bool write, OpenDisposition disposition, UniqueFd& out) {
    std::string p = native(path);
    // Asked before opening, since root would get a writable descriptor whatever the mode bits say.
    if (write && disposition == OpenDisposition::OpenExisting && detail::readOnlyAt(p)) return E_ACCESSDENIED;
    int flags = 0;
    if (read && write) flags |= O_RDWR;
    else if (write) flags |= O_WRONLY;
    else if (read) flags |= O_RDONLY;
    if (disposition == OpenDisposition::OpenExisting && (read || write)) {
        // Only a regular file is ever opened to read or write: never a FIFO, socket or device.
        struct statx st{};
        if (int err = detail::openRegularAt(AT_FDCWD, p.c_str(), flags, true, out, st))
            return err == EISDIR || err == EACCES ? E_ACCESSDENIED : errorAt(err, p);
        return S_OK;
    }
    // O_PATH names the entry without opening its contents, so a query needs no read permission on
    // the file and does not wait on a FIFO.
    if (!read && !write) flags |= O_PATH;
    // O_EXCL makes the test for an existing entry and the creation one step; a link at the last
    // name counts as existing, even a dangling one.
    if (disposition == OpenDisposition::CreateNew) flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    int fd = ::open(p.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        int err = errno;
        if (err == EISDIR) return E_ACCESSDENIED;
        return errorAt(err, p, ExistsAs::FileExists);
    }
    // Owned from here on, so the early returns below close the descriptor.
    UniqueFd owned(fd);
    struct statx st{};
    if (int err = detail::statFd(fd, st)) return errorAt(err, p);
    // O_PATH opens a folder without complaint, so the refusal has to come from the mode.
    if (S_ISDIR(st.stx_mode)) return E_ACCESSDENIED;
    out = std::move(owned);
    return S_OK;
}

HRESULT removeFile(std::u16string_view path) {
    std::string p = native(path);
    struct statx st{};
    if (int err = detail::statPath(p, false, st)) return errorAt(err, p);
    if (S_ISDIR(st.stx_mode)) return E_ACCESSDENIED;
    // unlink asks for write permission on the folder, not on the file, so the file's mode must be
    // tested here. A link's own mode says nothing about its target, hence the exception.
    if (!S_ISLNK(st.stx_mode) && detail::readOnlyMode(st.stx_mode)) return E_ACCESSDENIED;
    if (::unlink(p.c_str()) != 0) return errorAt(errno, p);
    return S_OK;
}

HRESULT createFolder(std::u16string_view path) {
    std::string p = native(path);
    if (::mkdir(p.c_str(), 0777) != 0) return errorAt(errno, p, ExistsAs::AlreadyExists);
    return S_OK;
}

HRESULT removeFolder(std::u16string_view path) {
    std::string p = native(path);
    struct statx st{};
    if (int err = detail::statPath(p, false, st)) return errorAt(err, p);
    // Only the link is unlinked; the folder it points to and its entries stay. A dangling link or
    // a link to a file counts as no folder.
    if (S_ISLNK(st.stx_mode)) {
        struct statx target{};
        if (detail::statPath(p, true, target) != 0 || !S_ISDIR(target.stx_mode))
            return hresultFromWin32(win32::ERROR_DIRECTORY);
        if (::unlink(p.c_str()) != 0) return errorAt(errno, p);
        return S_OK;
    }
    if (!S_ISDIR(st.stx_mode)) return hresultFromWin32(win32::ERROR_DIRECTORY);
    if (detail::readOnlyAt(p)) return E_ACCESSDENIED;
    if (::rmdir(p.c_str()) != 0) {
        int err = errno;
        // rmdir may report a folder with entries as either code; folding them gives callers one
        // result.
        if (err == EEXIST) err = ENOTEMPTY;
        return errorAt(err, p);
    }
    return S_OK;
}

HRESULT setLastWriteTime(std::u16string_view path, std::uint64_t ticks) {
    std::string p = native(path);
    struct statx st{};
    if (int err = detail::statPath(p, true, st)) return errorAt(err, p);
    if (!S_ISDIR(st.stx_mode) && detail::readOnlyMode(st.stx_mode)) return E_ACCESSDENIED;
    timespec times[2];
    // UTIME_OMIT leaves the last-access time as it is; tv_sec is then ignored.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = unixFromTicks(ticks);
    if (::utimensat(AT_FDCWD, p.c_str(), times, 0) != 0) return errorAt(errno, p);
    return S_OK;
}

HRESULT setLastWriteTimeOf(int fd, std::uint64_t ticks) {
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = unixFromTicks(ticks);
    if (::futimens(fd, times) != 0) return hresultFromErrno(errno);
    return S_OK;
}

namespace {

// A link moved to another file system: the same link made beside the target, then renamed.
HRESULT recreateLink(const std::string& source, const std::string& target, bool replace) {
    std::vector<char> buf(4096);
    for (;;) {
        // readlink cuts a long text without an error, so a result that fills the buffer may be
        // incomplete. 4096 bytes returned into 4096 leads to another try with 8192; 4095 is known
        // to be whole.
        ssize_t n = ::readlink(source.c_str(), buf.data(), buf.size());
        if (n < 0) return errorAt(errno, source);
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    std::string linkText(buf.begin(), buf.end());
    std::string temp;
    for (int attempt = 0;; ++attempt) {
        temp = detail::tempNameBeside(target);
        if (::symlink(linkText.c_str(), temp.c_str()) == 0) break;
        // Only a taken temporary name is worth another try, and the count keeps the loop finite.
        if (errno != EEXIST || attempt > 100) return errorAt(errno, temp);
    }
    int err = detail::renameInto(temp, target, replace);
    if (err) {
        ::unlink(temp.c_str());
        return errorAt(err, target);
    }
    return S_OK;
}

} // namespace

HRESULT moveFile(std::u16string_view source, std::u16string_view target, bool replace) {
    std::string s = native(source), t = native(target);
    struct statx src{};
    if (int err = detail::statPath(s, false, src)) return errorAt(err, s);
    struct statx dst{};
    // This early look picks the exact refusal. `replace` still goes to renameInto, because a
    // target can appear between the look and the rename.
    if (detail::statPath(t, false, dst) == 0) {
        if (!replace) return hresultFromWin32(win32::ERROR_ALREADY_EXISTS);
        if (S_ISDIR(dst.stx_mode)) return E_ACCESSDENIED;
        if (!S_ISLNK(dst.stx_mode) && detail::readOnlyMode(dst.stx_mode)) return E_ACCESSDENIED;
    }
    int err = detail::renameInto(s, t, replace);
    if (err == 0) return S_OK;
    // EEXIST speaks of the target, so its path goes into the error; other failures are reported
    // against the source.
    if (err != EXDEV) return errorAt(err, err == EEXIST ? t : s);
    HRESULT hr;
    if (S_ISLNK(src.stx_mode)) hr = recreateLink(s, t, replace);
    else if (S_ISREG(src.stx_mode)) {
        CopyOptions opts;
        opts.replace = replace;
        hr = copyFile(source, target, opts);
    } else {
        return hresultFromWin32(win32::ERROR_NOT_SAME_DEVICE);
    }
    if (FAILED(hr)) return hr;
    // The source goes last, once the target is in place: a failure here leaves both entries rather
    // than none.
    if (::unlink(s.c_str()) != 0) return errorAt(errno, s);
    return S_OK;
}

HRESULT readFile(std::u16string_view path, std::string& bytes, std::size_t maxBytes) {
    std::string p = native(path);
    UniqueFd fd;
    struct statx st{};
    if (int err = detail::openRegularAt(AT_FDCWD, p.c_str(), O_RDONLY, true, fd, st))
        return err == EISDIR || err == EACCES ? E_ACCESSDENIED : errorAt(err, p);
    std::string data;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            // A signal interrupted the read before it delivered data; nothing is lost by asking
            // again.
            if (errno == EINTR) continue;
            return errorAt(errno, p);
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
        // Tested after each chunk, so at most one buffer is held beyond the limit. With a limit of
        // 10000, a file of exactly 10000 bytes passes, while two full reads (16384) are refused.
        // `bytes` is untouched on failure.
        if (data.size() > maxBytes) return hresultFromWin32(win32::ERROR_FILE_TOO_LARGE);
    }
    bytes = std::move(data);
    return S_OK;
}

} // namespace platform::fs
