/*
 * Opens an entry only if it is a regular file, by looking at it both before and after the open.
 * The detail function returns errno values and the wrapper for callers outside turns them into
 * HRESULTs.
 */
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fs/CopySteps.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Internal.h"
#include "platform/fs/RootFolder.h"

namespace platform::fs::detail {

int openRegularAt(int dirfd, const char* name, int flags, bool follow, UniqueFd& out, struct statx& st) {
    struct statx there{};
    if (int err = statAt(dirfd, name, follow, there)) return err;
    if (S_ISDIR(there.stx_mode)) return EISDIR;
    // Only reached for a link when `follow` is false, as a followed look shows the target.
    if (S_ISLNK(there.stx_mode)) return ELOOP;
    if (!S_ISREG(there.stx_mode)) return EACCES;
    // Not blocking: a FIFO put in its place meanwhile must not hold the caller.
    int fd;
    do {
        fd = ::openat(dirfd, name, flags | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    UniqueFd opened(fd);
    // The name may stand for something else since the first look, so the open descriptor is what
    // decides. On a refusal `opened` closes it and `out` is not touched, though `st` may already
    // be filled.
    if (int err = statFd(fd, st)) return err;
    if (S_ISDIR(st.stx_mode)) return EISDIR;
    if (!S_ISREG(st.stx_mode)) return EACCES;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out = std::move(opened);
    return 0;
}

} // namespace platform::fs::detail

namespace platform::fs {

HRESULT checkReplaceableAt(int folderFd, std::u16string_view name) {
    return detail::refuseReplaced(folderFd, detail::native(name));
}

HRESULT openRegularAt(int folderFd, std::u16string_view name, bool follow, UniqueFd& out) {
    struct statx st{};
    // The three refusals (folder, link, special file) become one code, so a caller cannot tell
    // them apart.
    if (int err = detail::openRegularAt(folderFd, detail::native(name).c_str(), O_RDONLY, follow, out, st))
        return err == EISDIR || err == ELOOP || err == EACCES ? E_ACCESSDENIED : entryError(err);
    return S_OK;
}

} // namespace platform::fs
