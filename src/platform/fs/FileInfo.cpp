/*
 * Reads file metadata through statx and turns it into FileInfo records. The detail functions work
 * relative to a folder descriptor or on an open one and hand back 0 or an errno; getInfo and
 * resolvePath convert such an errno to an HRESULT with errorAt. For a link, the record describes
 * its target, falling back to the link itself when the target cannot be reached.
 */
#include "platform/fs/FileInfo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/fs/FileTime.h"
#include "platform/fs/Internal.h"
#include "platform/text/Utf.h"

namespace platform::fs {
namespace detail {

std::string native(std::u16string_view path) { return toUtf8(path); }

int statAt(int dirfd, const char* path, bool follow, struct statx& st) {
    int flags = AT_STATX_SYNC_AS_STAT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
    if (::statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return errno;
    return 0;
}

int statFd(int fd, struct statx& st) {
    // The empty path with AT_EMPTY_PATH makes statx describe the descriptor itself, so a rename
    // meanwhile does not matter.
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return errno;
    return 0;
}

static std::uint64_t ticksOf(const statx_timestamp& t) { return ticksFromUnix(t.tv_sec, t.tv_nsec); }

void fillInfo(const struct statx& st, FileInfo& info) {
    if (S_ISDIR(st.stx_mode)) info.type = EntryType::Folder;
    else if (S_ISREG(st.stx_mode)) info.type = EntryType::File;
    else info.type = EntryType::Other;
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
    info.mode = st.stx_mode & 07777;
    info.size = info.type == EntryType::Folder ? 0 : st.stx_size;
    info.lastWriteTime = ticksOf(st.stx_mtime);
    info.lastAccessTime = ticksOf(st.stx_atime);
    // Without a birth time (some file systems keep none) the last write is the best we know.
    info.creationTime = (st.stx_mask & STATX_BTIME) ? ticksOf(st.stx_btime) : info.lastWriteTime;
    // Major number in the upper half, minor in the lower: 8 and 1 give 0x800000001.
    info.device = (static_cast<std::uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
    info.inode = st.stx_ino;
    info.changeTime = ticksOf(st.stx_ctime);
    info.group = st.stx_gid;
}

int infoAt(int dirfd, const char* path, FileInfo& info) {
    info = FileInfo{};
    struct statx st{};
    if (int err = statAt(dirfd, path, false, st)) return err;
    if (!S_ISLNK(st.stx_mode)) {
        fillInfo(st, info);
        return 0;
    }
    struct statx target{};
    int err = statAt(dirfd, path, true, target);
    // Only these errors count as dangling; another one, such as EACCES, says nothing about whether
    // the target exists and is returned.
    if (err == ENOENT || err == ELOOP || err == ENOTDIR) {
        fillInfo(st, info);
        // fillInfo saw the link itself and chose Other; times and inode stay the link's own.
        info.type = EntryType::File;
        info.size = 0;
        info.mode = 0;
        info.isLink = true;
        info.dangling = true;
        return 0;
    }
    if (err) return err;
    fillInfo(target, info);
    info.isLink = true;
    return 0;
}

// Saves infoAt's first statx for an entry already known to be a link. isLink is set unchecked, so
// a plain file passed here would be reported as a link.
int linkInfoAt(int dirfd, const char* path, FileInfo& info) {
    info = FileInfo{};
    struct statx target{};
    int err = statAt(dirfd, path, true, target);
    // A dangling link, or one gone or replaced since: the full rule decides.
    if (err == ENOENT || err == ELOOP || err == ENOTDIR) return infoAt(dirfd, path, info);
    if (err) return err;
    fillInfo(target, info);
    info.isLink = true;
    return 0;
}

// Works on the text alone: "/a/b/" gives "/a", "/a" gives "/", and "a" gives ".".
std::string parentOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

// "/a/b/" gives "b"; "/" gives an empty name.
std::string nameOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

} // namespace detail

HRESULT getInfo(std::u16string_view path, FileInfo& info) {
    std::string p = detail::native(path);
    if (int err = detail::infoAt(AT_FDCWD, p.c_str(), info)) return detail::errorAt(err, p);
    return S_OK;
}

// Links are not followed, so a dangling one exists; any statx failure reads as false.
bool exists(std::u16string_view path) {
    struct statx st{};
    return detail::statPath(detail::native(path), false, st) == 0;
}

bool isFolder(std::u16string_view path) {
    struct statx st{};
    return detail::statPath(detail::native(path), true, st) == 0 && S_ISDIR(st.stx_mode);
}

HRESULT resolvePath(std::u16string_view path, std::u16string& out) {
    const std::string native = detail::native(path);
    char resolved[PATH_MAX];
    // realpath fails unless the whole path exists, and `out` is then left untouched.
    if (!::realpath(native.c_str(), resolved)) return detail::errorAt(errno, native);
    out = fromUtf8(resolved);
    return S_OK;
}

} // namespace platform::fs
