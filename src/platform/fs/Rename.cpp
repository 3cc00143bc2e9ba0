/*
 * Moves entries from one folder descriptor to another and makes temp names for them. commitAt
 * looks at what stands at the target, then leaves the move to renameAt, which has fallbacks for a
 * rename that must not replace. Both return 0 or an errno.
 */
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
    // These three mean that the flag or the call is not supported. Any other error, such as
    // EEXIST, is the final answer and must not reach the fallbacks.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
    // No RENAME_NOREPLACE here: a hard link is just as exclusive for files.
    struct statx st{};
    if (statAt(fromDir, from.c_str(), false, st) != 0) return errno;
    if (!S_ISDIR(st.stx_mode)) {
        if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0) return errno;
        ::unlinkat(fromDir, from.c_str(), 0);
        return 0;
    }
    // Folders cannot be hard-linked, and a plain renameat would replace an empty folder, so the
    // target name is looked up first.
    if (statAt(toDir, to.c_str(), false, st) == 0) return EEXIST;
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

int commitAt(int fromDir, const std::string& from, int toDir, const std::string& to, bool replace) {
    if (replace) {
        struct statx there{};
        if (statAt(toDir, to.c_str(), false, there) == 0) {
            if (S_ISDIR(there.stx_mode)) return EISDIR;
            // rename(2) asks for write permission on the folder, not on the file it replaces, so
            // without this check a read-only file would be replaced.
            if (S_ISREG(there.stx_mode) && readOnlyMode(there.stx_mode)) return EACCES;
            if (isSpecialMode(there.stx_mode)) return EACCES;
        }
    }
    return renameAt(fromDir, from, toDir, to, replace);
}

std::string tempName() {
    static std::atomic<unsigned> counter{0};
    unsigned char rnd[6] = {};
    if (::getrandom(rnd, sizeof rnd, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof rnd)) {
        // getrandom does not wait here; when it has no bytes ready, the name comes from the pid
        // and a counter, atomic so that concurrent calls get different counts.
        unsigned v = counter.fetch_add(1) ^ static_cast<unsigned>(::getpid());
        for (auto& b : rnd) {
            b = static_cast<unsigned char>(v);
            v = v * 2654435761u + 1;
        }
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, ".duva-tmp-%02x%02x%02x%02x%02x%02x", rnd[0], rnd[1], rnd[2], rnd[3], rnd[4],
                  rnd[5]);
    return buf;
}

std::string tempNameBeside(const std::string& target) {
    std::string parent = parentOf(target);
    // The root already ends in a slash; joining as usual would give two.
    return parent == "/" ? "/" + tempName() : parent + "/" + tempName();
}

} // namespace platform::fs::detail
