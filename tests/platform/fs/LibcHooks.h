#pragma once
// Test-only stand-ins for a few libc calls the file layer makes, so that a test can make the
// real code meet a failure or a cancel at a chosen entry, even as root (where permission
// bits stop nothing). The program's own definitions take the place of libc's for every
// library it loads (libDorvik.so included); each stand-in passes on to the real call unless
// a hook says otherwise. The stand-ins are in LibcHooks.cpp: a test program whose files set
// these hooks links test_libc_hooks.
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
#include <sys/socket.h>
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
// Runs after each renameat or renameat2 that succeeded, with both folders and names.
inline std::function<void(int fromDir, const char* from, int toDir, const char* to)> afterRename;
// Sees the bytes of each send(2) before they go.
inline std::function<void(int fd, const void* data, std::size_t size)> beforeSend;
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
// Sees each syncfs (the path of the descriptor it flushes through); an errno makes it fail.
// Every call is counted.
inline std::function<int(const char* path)> syncfsFault;
inline std::atomic<int> syncfsCalls{0};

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
    Scope() {
        copyChunks = 0;
        syncfsCalls = 0;
    }
    ~Scope() {
        opendirFault = nullptr;
        statxFault = nullptr;
        renameFault = nullptr;
        afterRename = nullptr;
        beforeSend = nullptr;
        onReaddir = nullptr;
        afterCopyChunk = nullptr;
        afterSourceChunk = nullptr;
        noOpenat2 = false;
        beforeOpenat2 = nullptr;
        syncfsFault = nullptr;
    }
};

template <class Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

} // namespace libchooks
