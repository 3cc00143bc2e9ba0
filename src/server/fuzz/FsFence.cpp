// The program's own definitions of the libc calls that reach the file system take the place of
// libc's for every library the program loads; each checks its path, then calls the real one.
#include "server/fuzz/FsFence.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One switch for the whole process: Armed sets it on one thread and check reads it on whichever
// thread makes the call, hence the atomic.
std::atomic<bool> g_armed{false};
// Plain strings that check reads without a lock, so setSandbox must have run before the first
// Armed and must not run again while one lives.
std::string g_sandbox;
std::string g_forbidden;
// Kept per thread, so a Pause on one thread leaves the calls of the others checked.
thread_local bool t_inside = false;   // a check's own calls are not checked again

// RTLD_NEXT looks the name up in the libraries searched after this program, which finds libc's
// function; a plain call by name would come back to the definition here. Fn must match the real
// signature, as nothing checks the cast.
template <class Fn>
Fn real(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

// The character after the prefix must be a slash, or a neighbour with a longer name would count as
// inside: for the folder /s/out, /s/out/a is below it, while /s/outer has the same first six
// characters but an 'e' next.
bool below(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// The path a call names: relative to its folder's descriptor, its folder resolved (links
// followed, as the call would follow them), and the last name too for a call that follows it.
std::string named(int dirfd, const char* path, bool follows) {
    std::string full;
    // An absolute path ignores dirfd, as openat and its kin do.
    if (path[0] == '/') {
        full = path;
    } else {
        char buf[PATH_MAX];
        if (dirfd == AT_FDCWD) {
            if (!::getcwd(buf, sizeof buf)) return path;
            full = std::string(buf) + "/" + path;
        } else {
            char link[64];
            // The kernel shows an open descriptor as a link to its file, which turns dirfd back
            // into a folder's path. readlink writes no closing zero, so the string is built from
            // the length it returns.
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
            ssize_t n = ::readlink(link, buf, sizeof buf - 1);
            if (n <= 0) return path;
            full = std::string(buf, static_cast<std::size_t>(n)) + "/" + path;
        }
    }
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    char resolved[PATH_MAX];
    // realpath succeeds only for something that exists. For a file about to be created the folder
    // is resolved instead: /s/link/new, with link pointing to /s/out, gives the parent /s/out and
    // the name new, so /s/out/new.
    if (follows && ::realpath(full.c_str(), resolved)) return resolved;
    const std::size_t slash = full.rfind('/');
    // full holds at least one slash here. When the last one is at position 0 the parent is the
    // root, for which substr would give an empty string.
    std::string parent = slash == 0 ? "/" : full.substr(0, slash);
    std::string name = full.substr(slash + 1);
    if (::realpath(parent.c_str(), resolved)) parent = resolved;
    // Taken off the resolved parent, since the step up starts where a link leads and not where it
    // stands: /s/link/.. with link pointing to /s/out/dir gives /s/out, not /s.
    if (name == "..") {
        const std::size_t up = parent.rfind('/');
        return up == 0 ? "/" : parent.substr(0, up);
    }
    // An empty name is left when full is the root alone.
    if (name == "." || name.empty()) return parent;
    return (parent == "/" ? "" : parent) + "/" + name;
}

void check(const char* call, int dirfd, const char* path, bool changes, bool follows = false) {
    // A null path names nothing to resolve and goes straight to the real call.
    if (!g_armed.load() || t_inside || !path) return;
    t_inside = true;
    const std::string p = named(dirfd, path, follows);
    struct stat st{};
    // Making a folder that is there already changes nothing (folder trees are made that way).
    const bool exists = std::strcmp(call, "mkdir") == 0 && ::lstat(p.c_str(), &st) == 0;
    // Set to false rather than restored: the return above has ruled out that it was true on entry,
    // so no surrounding Pause is ended early.
    t_inside = false;
    // The forbidden folder stops reads too and makes no exception for existing folders; the
    // sandbox limits only changes. With the sandbox /s, opening /etc/hosts to read passes, opening
    // it to write aborts, and mkdir of /tmp passes while /tmp exists.
    if (below(p, g_forbidden) || (changes && !exists && !below(p, g_sandbox))) {
        std::fprintf(stderr, "file-system call left the sandbox: %s(%s) -> %s\n", call, path, p.c_str());
        std::abort();
    }
}

// O_RDONLY is zero on Linux, so a plain read has none of these bits. O_CREAT and O_TRUNC count
// even without a write mode, as they can make or empty a file.
bool writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }
// O_CREAT together with O_EXCL refuses a link as the last name; O_EXCL alone does not, hence the
// test for both bits.
bool follows(int flags) { return !(flags & O_NOFOLLOW) && (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL); }

mode_t modeOf(int flags, va_list ap) { return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0; }

} // namespace

namespace fsfence {

void setSandbox(const std::string& sandbox, const std::string& forbidden) {
    g_sandbox = sandbox;
    g_forbidden = forbidden;
}

// Armed and Pause set plain flags and count nothing. The end of an inner one would switch off the
// outer one too, so neither may be nested in its own kind.
Armed::Armed() { g_armed = true; }
Armed::~Armed() { g_armed = false; }

Pause::Pause() { t_inside = true; }
Pause::~Pause() { t_inside = false; }

} // namespace fsfence

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeOf(flags, ap);
    va_end(ap);
    check("open", AT_FDCWD, path, writes(flags), follows(flags));
    return real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

// Code built for 64-bit file offsets calls this name, so it needs its own check beside open.
int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeOf(flags, ap);
    va_end(ap);
    check("open64", AT_FDCWD, path, writes(flags), follows(flags));
    return real<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeOf(flags, ap);
    va_end(ap);
    check("openat", dirfd, path, writes(flags), follows(flags));
    return real<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeOf(flags, ap);
    va_end(ap);
    check("openat64", dirfd, path, writes(flags), follows(flags));
    return real<int (*)(int, const char*, int, ...)>("openat64")(dirfd, path, flags, mode);
}

DIR* opendir(const char* path) {
    // Reading a folder changes nothing, so only the forbidden folder can stop it; a link is
    // followed, as opendir does.
    check("opendir", AT_FDCWD, path, false, true);
    return real<DIR* (*)(const char*)>("opendir")(path);
}

int mkdir(const char* path, mode_t mode) noexcept {
    check("mkdir", AT_FDCWD, path, true);
    return real<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) noexcept {
    // Passed as mkdir and not mkdirat, because check tests for that very name before it excuses a
    // folder that exists.
    check("mkdir", dirfd, path, true);
    return real<int (*)(int, const char*, mode_t)>("mkdirat")(dirfd, path, mode);
}

int unlink(const char* path) noexcept {
    // The link itself is removed, not its target, so the last name is not followed.
    check("unlink", AT_FDCWD, path, true);
    return real<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int dirfd, const char* path, int flags) noexcept {
    check("unlinkat", dirfd, path, true);
    return real<int (*)(int, const char*, int)>("unlinkat")(dirfd, path, flags);
}

int rmdir(const char* path) noexcept {
    check("rmdir", AT_FDCWD, path, true);
    return real<int (*)(const char*)>("rmdir")(path);
}

int rename(const char* from, const char* to) noexcept {
    // Both ends are changes: the old name goes and the new one appears, so a move out of the
    // sandbox aborts as well as one into it.
    check("rename", AT_FDCWD, from, true);
    check("rename", AT_FDCWD, to, true);
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromfd, const char* from, int tofd, const char* to) noexcept {
    check("renameat", fromfd, from, true);
    check("renameat", tofd, to, true);
    return real<int (*)(int, const char*, int, const char*)>("renameat")(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned flags) noexcept {
    check("renameat2", fromfd, from, true);
    check("renameat2", tofd, to, true);
    return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromfd, from, tofd, to, flags);
}

// A link changes only the place of its new name: its source is a file that gains a name (a
// temp file made without one comes in through /proc/self/fd/N, a path that names no folder).
int link(const char* from, const char* to) noexcept {
    check("link", AT_FDCWD, from, false);
    check("link", AT_FDCWD, to, true);
    return real<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int fromfd, const char* from, int tofd, const char* to, int flags) noexcept {
    check("linkat", fromfd, from, false, (flags & AT_SYMLINK_FOLLOW) != 0);
    check("linkat", tofd, to, true);
    return real<int (*)(int, const char*, int, const char*, int)>("linkat")(fromfd, from, tofd, to, flags);
}

int symlink(const char* target, const char* path) noexcept {
    // The link's own place is what counts, not its target; a later call through the link is judged
    // by the place named resolves it to.
    check("symlink", AT_FDCWD, path, true);
    return real<int (*)(const char*, const char*)>("symlink")(target, path);
}

int chmod(const char* path, mode_t mode) noexcept {
    check("chmod", AT_FDCWD, path, true, true);
    return real<int (*)(const char*, mode_t)>("chmod")(path, mode);
}

int fchmodat(int dirfd, const char* path, mode_t mode, int flags) noexcept {
    check("fchmodat", dirfd, path, true, !(flags & AT_SYMLINK_NOFOLLOW));
    return real<int (*)(int, const char*, mode_t, int)>("fchmodat")(dirfd, path, mode, flags);
}

int truncate(const char* path, off_t length) noexcept {
    check("truncate", AT_FDCWD, path, true, true);
    return real<int (*)(const char*, off_t)>("truncate")(path, length);
}

int utimensat(int dirfd, const char* path, const struct timespec times[2], int flags) noexcept {
    check("utimensat", dirfd, path, true, !(flags & AT_SYMLINK_NOFOLLOW));
    return real<int (*)(int, const char*, const struct timespec*, int)>("utimensat")(dirfd, path, times, flags);
}

int setxattr(const char* path, const char* name, const void* value, size_t size, int flags) noexcept {
    check("setxattr", AT_FDCWD, path, true, true);
    return real<int (*)(const char*, const char*, const void*, size_t, int)>("setxattr")(path, name, value, size, flags);
}

int lsetxattr(const char* path, const char* name, const void* value, size_t size, int flags) noexcept {
    // Unlike setxattr this acts on a link itself, so the last name stays unresolved.
    check("lsetxattr", AT_FDCWD, path, true);
    return real<int (*)(const char*, const char*, const void*, size_t, int)>("lsetxattr")(path, name, value, size, flags);
}

} // extern "C"
