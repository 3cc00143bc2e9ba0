/*
 * Opens and removes folders through descriptors, one name at a time, so each step starts from the
 * folder already held and not from a path that could change meanwhile. removeTreeAt works depth
 * first: it lists a folder, calls itself for each name, then removes the emptied folder. Errors
 * travel as errno values, 0 meaning success.
 */
#include "cleanup/NoFollow.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in a folder, read completely before anything in it is removed.
int listNames(int dir, std::vector<std::string>& names) {
    // closedir closes the descriptor it was given, while the caller still needs its own to remove
    // the entries; hence the copy.
    int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return errno;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        int err = errno;
        ::close(copy);
        return err;
    }
    ::rewinddir(d);
    int err = 0;
    while (true) {
        // readdir returns null both at the end and on an error. Only an errno cleared before the
        // call shows which it was.
        errno = 0;
        dirent* e = ::readdir(d);
        if (!e) {
            err = errno;
            break;
        }
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
    ::closedir(d);
    return err;
}

} // namespace

int openFolderBelow(const std::string& anchor, const std::vector<std::string>& names, FolderFd& out) {
    FolderFd fd(::open(anchor.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    for (const auto& n : names) {
        FolderFd next(::openat(fd.get(), n.c_str(), kFolderFlags));
        if (next.get() < 0) return errno;
        fd = std::move(next);
    }
    out = std::move(fd);
    return 0;
}

// The text in `path` serves messages only; the work itself uses `dir` and `name`.
int removeTreeAt(int dir, const std::string& name, const std::string& where, std::string& failed) {
    const std::string path = where + "/" + name;
    auto fail = [&](int err) {
        // The deepest failure reports first, so the folders above it do not overwrite its path.
        if (failed.empty()) failed = path;
        return err;
    };
    // Something already gone needs no removing.
    auto done = [&](int rc) { return rc == 0 || errno == ENOENT ? 0 : fail(errno); };
    struct stat st{};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return done(-1);
    if (!S_ISDIR(st.st_mode)) return done(::unlinkat(dir, name.c_str(), 0));

    // Swapped for a link since the look above: O_NOFOLLOW refuses it.
    FolderFd sub(::openat(dir, name.c_str(), kFolderFlags));
    if (sub.get() < 0) return fail(errno);
    std::vector<std::string> names;
    int first = listNames(sub.get(), names);
    // The names read before the error are still removed below; the folder itself then stays.
    if (first) fail(first);
    for (const auto& n : names) {
        int err = removeTreeAt(sub.get(), n, path, failed);
        if (err && !first) first = err;
    }
    // A folder with something left in it cannot be removed. Trying would only yield "not empty" in
    // place of the real cause.
    if (first) return first;
    return done(::unlinkat(dir, name.c_str(), AT_REMOVEDIR));
}
