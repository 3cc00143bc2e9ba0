#include "platform/lock/LockFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error/Win32Error.h"
#include "platform/folders/KnownFolders.h"

namespace platform::lock {

namespace {

constexpr mode_t kSharedFolderMode = 01777;

bool folderPasses(const struct stat& st, LockScope scope) {
    if (!S_ISDIR(st.st_mode)) return false;
    if (scope == LockScope::User) return st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
    return (st.st_mode & kSharedFolderMode) == kSharedFolderMode;
}

// Opens a folder (at `dir` or absolute when dir is -1) without following a link, fixes the
// mode of a shared folder we made ourselves, and checks it.
std::uint32_t openFolderAt(int dir, const std::string& name, LockScope scope, bool create, LockFd& out) {
    int at = dir < 0 ? AT_FDCWD : dir;
    if (create) {
        mode_t mode = scope == LockScope::User ? 0700 : kSharedFolderMode;
        if (::mkdirat(at, name.c_str(), mode) != 0 && errno != EEXIST) return win32FromErrno(errno);
    }
    LockFd fd(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return errno == ELOOP || errno == ENOTDIR ? win32::ERROR_ACCESS_DENIED : win32FromErrno(errno);
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return win32FromErrno(errno);
    // The umask may have narrowed a shared folder we just made.
    if (scope == LockScope::Machine && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & kSharedFolderMode) != kSharedFolderMode) {
        if (::fchmod(fd.get(), kSharedFolderMode) == 0) st.st_mode |= kSharedFolderMode;
    }
    if (!folderPasses(st, scope)) return win32::ERROR_ACCESS_DENIED;
    out = std::move(fd);
    return 0;
}

} // namespace

std::string machineLockFolder() {
    const char* v = std::getenv("DUVA_GLOBAL_LOCK_DIR");
    if (v && v[0] == '/') return v;
    return "/tmp/BRIMVALE-global";
}

std::uint32_t openLockFolder(const std::string& path, LockScope scope, LockFd& out) {
    if (path.empty() || path[0] != '/') return win32::ERROR_ACCESS_DENIED;
    return openFolderAt(-1, path, scope, scope == LockScope::Machine, out);
}

std::uint32_t openScopeFolder(LockScope scope, LockFd& out) {
    // An empty runtime folder means it was found to belong to someone else.
    std::string path = scope == LockScope::User ? platform::runtimeFolder() : machineLockFolder();
    return openLockFolder(path, scope, out);
}

std::uint32_t openLockSubFolders(const LockFd& dir, const std::vector<std::string>& parts, LockScope scope,
                                 LockFd& out) {
    LockFd cur(::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0));
    if (!cur.valid()) return win32FromErrno(errno);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        LockFd next;
        if (std::uint32_t err = openFolderAt(cur.get(), parts[i], scope, true, next)) return err;
        cur = std::move(next);
    }
    out = std::move(cur);
    return 0;
}

std::uint32_t openLockFile(const LockFd& dir, const std::string& name, LockScope scope, LockFd& out) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    mode_t mode = scope == LockScope::User ? 0600 : 0644;
    LockFd fd;
    // Open before creating: in a sticky shared folder the kernel may refuse O_CREAT on a file
    // another user made, although opening it is fine.
    for (int attempt = 0; attempt < 3 && !fd.valid(); ++attempt) {
        fd.reset(::openat(dir.get(), name.c_str(), kFlags));
        if (fd.valid() || errno != ENOENT) break;
        fd.reset(::openat(dir.get(), name.c_str(), kFlags | O_CREAT | O_EXCL, mode));
        if (fd.valid()) {
            if (scope == LockScope::Machine) ::fchmod(fd.get(), mode);  // others must open it too
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (!fd.valid()) return errno == ELOOP ? win32::ERROR_ACCESS_DENIED : win32FromErrno(errno);
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return win32FromErrno(errno);
    if (!S_ISREG(st.st_mode)) return win32::ERROR_ACCESS_DENIED;
    out = std::move(fd);
    return 0;
}

} // namespace platform::lock
