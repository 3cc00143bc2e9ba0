#include "platform/fs/Rename.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/AttributeStore.h"
#include "platform/fs/Internal.h"

namespace platform::fs::detail {

int renameAt(int fromDir, const std::string& from, int toDir, const std::string& to, bool replace) {
    if (replace) return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
    // No RENAME_NOREPLACE here: a hard link is just as exclusive for files.
    struct statx st{};
    if (statAt(fromDir, from.c_str(), false, st) != 0) return errno;
    if (!S_ISDIR(st.stx_mode)) {
        if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0) return errno;
        ::unlinkat(fromDir, from.c_str(), 0);
        return 0;
    }
    if (statAt(toDir, to.c_str(), false, st) == 0) return EEXIST;
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

int commitAt(int fromDir, const std::string& from, int toDir, const std::string& to, bool replace) {
    if (replace) {
        struct statx there{};
        if (statAt(toDir, to.c_str(), false, there) == 0) {
            if (S_ISDIR(there.stx_mode)) return EISDIR;
            if (S_ISREG(there.stx_mode) && readOnlyMode(there.stx_mode)) return EACCES;
            if (isSpecialMode(there.stx_mode)) return EACCES;
        }
    }
    return renameAt(fromDir, from, toDir, to, replace);
}

std::string tempName() {
    // Each thread draws from a generator of its own, seeded once from the system's randomness.
    thread_local std::uint64_t state = [] {
        std::uint64_t seed = 0;
        if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed))
            seed = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                   static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&seed));
        return seed | 1;
    }();
    // xorshift64*: 48 bits of each step name the file.
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const std::uint64_t v = (state * 0x2545F4914F6CDD1Dull) >> 16;
    char buf[32];
    std::snprintf(buf, sizeof buf, ".duva-tmp-%012llx", static_cast<unsigned long long>(v & 0xFFFFFFFFFFFFull));
    return buf;
}

std::string tempNameBeside(const std::string& target) {
    std::string parent = parentOf(target);
    return parent == "/" ? "/" + tempName() : parent + "/" + tempName();
}

} // namespace platform::fs::detail
