// The libc stand-ins of LibcHooks.h, once per test program that links test_libc_hooks.
#include "platform/fs/LibcHooks.h"

extern "C" DIR* opendir(const char* name) {
    // The lookup runs once, at the first call. RTLD_NEXT skips this definition and finds the next
    // one in load order; a plain lookup could return this very function, which would then call
    // itself without end.
    static auto real = libchooks::next<DIR* (*)(const char*)>("opendir");
    if (libchooks::opendirFault) {
        // A non-zero answer is both the verdict and the errno the caller reads, and the real call
        // is never made; 0 falls through to it.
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
        // pathAt joins the folder and the empty name with a slash, giving "/tmp/a/" for "/tmp/a".
        // Dropping it lets one hook match the same text for opendir and fdopendir. A descriptor
        // that cannot be resolved gives an empty string, which must not be popped.
        if (!folder.empty() && folder.back() == '/') folder.pop_back();
        if (int err = libchooks::opendirFault(folder.c_str())) {
            errno = err;
            // The descriptor stays open, since after a failed fdopendir it is still the caller's
            // to close.
            return nullptr;
        }
    }
    return real(fd);
}

extern "C" struct dirent* readdir(DIR* dir) {
    static auto real = libchooks::next<struct dirent* (*)(DIR*)>("readdir");
    struct dirent* e = real(dir);
    if (e && libchooks::onReaddir) {
        // Callers tell the end of a listing from a read error by errno, so whatever the hook's own
        // calls leave there must not leak into the loop around readdir.
        int saved = errno;
        libchooks::onReaddir(e->d_name);
        errno = saved;
    }
    return e;
}

extern "C" int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* buf) noexcept {
    static auto real = libchooks::next<int (*)(int, const char*, int, unsigned, struct statx*)>("statx");
    // An empty path asks about the descriptor itself and goes past the hook; there is no entry
    // name to judge by.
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
    // Only calls that moved bytes count: 0 is the end of the source and -1 a failure, so neither
    // adds to copyChunks nor wakes a hook.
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
    // Asked before the rename, so a refused one leaves both names as they were. The renameat forms
    // below are watched only after they succeed.
    if (libchooks::renameFault) {
        if (int err = libchooks::renameFault(from, to)) {
            errno = err;
            return -1;
        }
    }
    return real(from, to);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    static auto real = libchooks::next<int (*)(int, const char*, int, const char*)>("renameat");
    const int r = real(fromDir, from, toDir, to);
    if (r == 0 && libchooks::afterRename) libchooks::afterRename(fromDir, from, toDir, to);
    return r;
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept {
    static auto real = libchooks::next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    const int r = real(fromDir, from, toDir, to, flags);
    if (r == 0 && libchooks::afterRename) libchooks::afterRename(fromDir, from, toDir, to);
    return r;
}

extern "C" ssize_t send(int fd, const void* data, size_t size, int flags) {
    static auto real = libchooks::next<ssize_t (*)(int, const void*, size_t, int)>("send");
    if (libchooks::beforeSend) libchooks::beforeSend(fd, data, size);
    return real(fd, data, size, flags);
}

// Six arguments are passed on whatever the call gave: those it did not give are read from the
// caller's frame (unused by the call), which the address sanitizer must not take for a fault.
extern "C" __attribute__((no_sanitize("address"))) long syscall(long number, ...) noexcept {
    static auto real = libchooks::next<long (*)(long, ...)>("syscall");
    va_list ap;
    va_start(ap, number);
    long a[6];
    // Each va_arg takes the next argument, so the order of this loop fixes the meaning of the
    // slots: for openat2, a[0] is the folder's descriptor and a[1] the path.
    for (long& v : a) v = va_arg(ap, long);
    va_end(ap);
    // Comes before the ENOSYS answer below, so the hook runs even when noOpenat2 then refuses the
    // call.
    if (number == SYS_openat2 && libchooks::beforeOpenat2)
        libchooks::beforeOpenat2(static_cast<int>(a[0]), reinterpret_cast<const char*>(a[1]));
    if (number == SYS_openat2 && libchooks::noOpenat2) {
        errno = ENOSYS;
        return -1;
    }
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

extern "C" int syncfs(int fd) noexcept {
    static auto real = libchooks::next<int (*)(int)>("syncfs");
    // Counted ahead of the fault check, so a call made to fail is in the total too.
    ++libchooks::syncfsCalls;
    if (libchooks::syncfsFault) {
        if (int err = libchooks::syncfsFault(libchooks::pathOf(fd).c_str())) {
            errno = err;
            return -1;
        }
    }
    return real(fd);
}
