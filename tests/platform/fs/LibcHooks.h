#pragma once
// Test-only stand-ins for a few libc calls the file layer makes, so that a test can make the
// real code meet a failure or a cancel at a chosen entry, even as root (where permission
// bits stop nothing). The program's own definitions take the place of libc's for every
// library it loads (libDorvik.so included); each stand-in passes on to the real call unless
// a hook says otherwise. Include this header in exactly one source file of a test program.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdarg>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace libchooks {

// Return an errno to make the call fail, 0 to let it run. statx's hook sees a path taken
// relative to a folder's descriptor with that folder in front.
inline std::function<int(const char* path)> opendirFault;
inline std::function<int(const char* path)> statxFault;
// Sees both names of each rename(3).
inline std::function<int(const char* from, const char* to)> renameFault;
// Sees each name that readdir hands out.
inline std::function<void(const char* name)> onReaddir;
// Runs after each chunk that copy_file_range or sendfile copied; the second form sees the
// descriptor read from (a copy's source).
inline std::function<void()> afterCopyChunk;
inline std::function<void(int in)> afterSourceChunk;
inline std::atomic<int> copyChunks{0};
// When set, openat2 answers as a kernel without it does (ENOSYS).
inline std::atomic<bool> noOpenat2{false};
// Runs before each openat2 (with its folder and path), before the call itself: what it changes
// is what the call meets.
inline std::function<void(int dirfd, const char* path)> beforeOpenat2;

inline bool endsWith(const char* s, const std::string& tail) {
    std::size_t n = std::strlen(s);
    return n >= tail.size() && std::memcmp(s + n - tail.size(), tail.data(), tail.size()) == 0;
}

// The path a call relative to `dirfd` names.
inline std::string pathAt(int dirfd, const char* path) {
    if (dirfd == AT_FDCWD || path[0] == '/') return path;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    char folder[PATH_MAX];
    ssize_t n = ::readlink(link, folder, sizeof folder);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof folder)) return path;
    return std::string(folder, static_cast<std::size_t>(n)) + "/" + path;
}

// The path an open descriptor names.
inline std::string pathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    ssize_t n = ::readlink(link, target, sizeof target);
    return n > 0 && n < static_cast<ssize_t>(sizeof target) ? std::string(target, static_cast<std::size_t>(n)) : "";
}

// Clears every hook at the end of a test.
struct Scope {
    Scope() { copyChunks = 0; }
    ~Scope() {
        opendirFault = nullptr;
        statxFault = nullptr;
        renameFault = nullptr;
        onReaddir = nullptr;
        afterCopyChunk = nullptr;
        afterSourceChunk = nullptr;
        noOpenat2 = false;
        beforeOpenat2 = nullptr;
    }
};

template <class Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

} // namespace libchooks

extern "C" DIR* opendir(const char* name) {
    static auto real = libchooks::next<DIR* (*)(const char*)>("opendir");
    if (libchooks::opendirFault) {
        if (int err = libchooks::opendirFault(name)) {
            errno = err;
            return nullptr;
        }
    }
    return real(name);
}

// Listings open their folder by descriptor: the hook sees the folder's path all the same.
extern "C" DIR* fdopendir(int fd) {
    static auto real = libchooks::next<DIR* (*)(int)>("fdopendir");
    if (libchooks::opendirFault) {
        std::string folder = libchooks::pathAt(fd, "");
        if (!folder.empty() && folder.back() == '/') folder.pop_back();
        if (int err = libchooks::opendirFault(folder.c_str())) {
            errno = err;
            return nullptr;
        }
    }
    return real(fd);
}

extern "C" struct dirent* readdir(DIR* dir) {
    static auto real = libchooks::next<struct dirent* (*)(DIR*)>("readdir");
    struct dirent* e = real(dir);
    if (e && libchooks::onReaddir) {
        int saved = errno;
        libchooks::onReaddir(e->d_name);
        errno = saved;
    }
    return e;
}

extern "C" int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* buf) noexcept {
    static auto real = libchooks::next<int (*)(int, const char*, int, unsigned, struct statx*)>("statx");
    if (libchooks::statxFault && path[0] != 0) {
        if (int err = libchooks::statxFault(libchooks::pathAt(dirfd, path).c_str())) {
            errno = err;
            return -1;
        }
    }
    return real(dirfd, path, flags, mask, buf);
}

extern "C" ssize_t copy_file_range(int in, off64_t* inOff, int out, off64_t* outOff, size_t len, unsigned flags) {
    static auto real = libchooks::next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range");
    ssize_t n = real(in, inOff, out, outOff, len, flags);
    if (n > 0) {
        ++libchooks::copyChunks;
        if (libchooks::afterCopyChunk) libchooks::afterCopyChunk();
        if (libchooks::afterSourceChunk) libchooks::afterSourceChunk(in);
    }
    return n;
}

extern "C" ssize_t sendfile(int out, int in, off_t* offset, size_t count) noexcept {
    static auto real = libchooks::next<ssize_t (*)(int, int, off_t*, size_t)>("sendfile");
    ssize_t n = real(out, in, offset, count);
    if (n > 0) {
        ++libchooks::copyChunks;
        if (libchooks::afterCopyChunk) libchooks::afterCopyChunk();
        if (libchooks::afterSourceChunk) libchooks::afterSourceChunk(in);
    }
    return n;
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static auto real = libchooks::next<int (*)(const char*, const char*)>("rename");
    if (libchooks::renameFault) {
        if (int err = libchooks::renameFault(from, to)) {
            errno = err;
            return -1;
        }
    }
    return real(from, to);
}

extern "C" long syscall(long number, ...) noexcept {
    static auto real = libchooks::next<long (*)(long, ...)>("syscall");
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (long& v : a) v = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_openat2 && libchooks::beforeOpenat2)
        libchooks::beforeOpenat2(static_cast<int>(a[0]), reinterpret_cast<const char*>(a[1]));
    if (number == SYS_openat2 && libchooks::noOpenat2) {
        errno = ENOSYS;
        return -1;
    }
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
