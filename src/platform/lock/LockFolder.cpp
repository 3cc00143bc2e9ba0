#include "platform/lock/LockFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error/Win32Error.h"
#include "platform/folders/KnownFolders.h"

namespace platform::lock {

namespace {

constexpr mode_t kSharedFolderMode = 01777;
constexpr int kCreateAttempts = 3;

bool folderPasses(const struct stat& st, LockScope scope) {
    if (!S_ISDIR(st.st_mode)) return false;
    if (scope == LockScope::User) return st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
    return (st.st_mode & kSharedFolderMode) == kSharedFolderMode;
}

// A name for something that is put in place by a rename or a link: unguessable, so nobody can
// plant anything there first.
std::string scratchName(const std::string& name) {
    unsigned long long r = 0;
    if (::getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r))
        r ^= static_cast<unsigned long long>(::getpid());
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".new-%016llx", r);
    return name + suffix;
}

// Makes the shared folder `name` in `at` so that it appears only open to everyone: made under a
// scratch name, given its mode, then renamed into place unless someone else was first. 0 also
// when the name was taken meanwhile.
int makeSharedFolder(int at, const std::string& name) {
    const std::string scratch = scratchName(name);
    if (::mkdirat(at, scratch.c_str(), 0700) != 0) return errno;
    LockFd fd(::openat(at, scratch.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    int err = fd.valid() && ::fchmod(fd.get(), kSharedFolderMode) == 0 ? 0 : errno;
    if (err == 0 && ::renameat2(at, scratch.c_str(), at, name.c_str(), RENAME_NOREPLACE) != 0) err = errno;
    if (err == 0) return 0;
    ::unlinkat(at, scratch.c_str(), AT_REMOVEDIR);
    // Where the file system cannot rename without replacing, the folder is made in place and
    // opened up at once.
    if (err == EINVAL && ::mkdirat(at, name.c_str(), kSharedFolderMode) == 0) {
        LockFd made(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (made.valid()) ::fchmod(made.get(), kSharedFolderMode);
        return 0;
    }
    return err == EEXIST ? 0 : err;
}

// Opens a folder in `at` without following a link (creating it as needed), fixes the mode of a
// shared folder we made ourselves, and checks it.
std::uint32_t openFolderAt(int at, const std::string& name, LockScope scope, bool create, LockFd& out) {
    if (create) {
        struct stat st{};
        if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return win32FromErrno(errno);
            const int err = scope == LockScope::User ? (::mkdirat(at, name.c_str(), 0700) == 0 ? 0 : errno)
                                                     : makeSharedFolder(at, name);
            if (err != 0 && err != EEXIST) return win32FromErrno(err);
        }
    }
    LockFd fd(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return errno == ELOOP || errno == ENOTDIR ? win32::ERROR_ACCESS_DENIED : win32FromErrno(errno);
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return win32FromErrno(errno);
    // A shared folder of ours that something narrowed is opened up again.
    if (scope == LockScope::Machine && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & kSharedFolderMode) != kSharedFolderMode) {
        if (::fchmod(fd.get(), kSharedFolderMode) == 0) st.st_mode |= kSharedFolderMode;
    }
    if (!folderPasses(st, scope)) return win32::ERROR_ACCESS_DENIED;
    out = std::move(fd);
    return 0;
}

// Makes the lock file `name` in `dir` so that it appears only with its final mode (a file of the
// shared folder must be open to every user from its first moment): written without a name,
// given its mode, then linked in. 0 also when someone else made it meanwhile.
int makeLockFile(int dir, const std::string& name, mode_t mode) {
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    if (procFds) {
        LockFd fd(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (fd.valid()) {
            if (::fchmod(fd.get(), mode) != 0) return errno;
            const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
            if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0 || errno == EEXIST)
                return 0;
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return errno;
        }
    }
    // Where a file without a name cannot be made or linked in: made under its name and opened up
    // at once.
    LockFd fd(::openat(dir, name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.valid()) return errno == EEXIST ? 0 : errno;
    return ::fchmod(fd.get(), mode) == 0 ? 0 : errno;
}

} // namespace

std::string machineLockFolder() {
    const char* v = std::getenv("DUVA_GLOBAL_LOCK_DIR");
    if (v && v[0] == '/') return v;
    return "/tmp/BRIMVALE-global";
}

std::uint32_t openLockFolder(const std::string& path, LockScope scope, LockFd& out) {
    if (path.empty() || path[0] != '/') return win32::ERROR_ACCESS_DENIED;
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder == "/") return win32::ERROR_ACCESS_DENIED;
    // The folders above it are the caller's choice, links and all; the folder itself is made and
    // checked in its parent.
    const std::size_t slash = folder.rfind('/');
    const std::string parentPath = slash == 0 ? "/" : folder.substr(0, slash);
    LockFd parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid()) return win32FromErrno(errno);
    return openFolderAt(parent.get(), folder.substr(slash + 1), scope, scope == LockScope::Machine, out);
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
    const mode_t mode = scope == LockScope::User ? 0600 : 0644;
    LockFd fd;
    // Open before creating: in a sticky shared folder the kernel may refuse O_CREAT on a file
    // another user made, although opening it is fine.
    for (int attempt = 0; attempt < kCreateAttempts && !fd.valid(); ++attempt) {
        fd.reset(::openat(dir.get(), name.c_str(), kFlags));
        if (fd.valid() || errno != ENOENT) break;
        if (int err = makeLockFile(dir.get(), name, mode)) return win32FromErrno(err);
    }
    if (!fd.valid()) return errno == ELOOP ? win32::ERROR_ACCESS_DENIED : win32FromErrno(errno);
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return win32FromErrno(errno);
    // Only a plain file of its own: never a device or a second name of somebody's file.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return win32::ERROR_ACCESS_DENIED;
    out = std::move(fd);
    return 0;
}

} // namespace platform::lock
