#include "platform/fs/Resolve.h"

#include <cerrno>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/text/Utf.h"

#ifndef SYS_openat2
#define SYS_openat2 437
#endif

namespace platform::fs::detail {

namespace {

// A path handed to one openat2 stays well below PATH_MAX; deeper chains are resolved in parts,
// each part beneath the folder the previous one reached.
constexpr std::size_t kChunkBytes = 3072;

// -1 with errno, or the descriptor. ENOSYS (and EPERM or EINVAL from filters and kernels that
// do not know a flag) tell the caller to walk by hand.
int openat2Beneath(int dirfd, const std::string& path, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
        fd = ::syscall(SYS_openat2, dirfd, path.c_str(), &how, sizeof how);
    } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
    return static_cast<int>(fd);
}

bool unavailable(int err) { return err == ENOSYS || err == EPERM || err == EINVAL || err == E2BIG; }

// One openat per name, none of them followed when it is a link.
int walk(int dirfd, const std::string* names, std::size_t count, int flags, UniqueFd& out) {
    UniqueFd cur;
    int at = dirfd;
    for (std::size_t i = 0; i < count; ++i) {
        const int stepFlags = (i + 1 == count ? flags : kSearchFolder) | O_NOFOLLOW;
        int fd;
        do {
            fd = ::openat(at, names[i].c_str(), stepFlags);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return errno;
        cur.reset(fd);
        at = cur.get();
    }
    out = std::move(cur);
    return 0;
}

} // namespace

bool splitRelative(std::u16string_view rel, std::vector<std::string>& names) {
    names.clear();
    if (rel.empty()) return true;
    for (std::size_t start = 0;;) {
        std::size_t end = rel.find(u'/', start);
        if (end == std::u16string_view::npos) end = rel.size();
        std::u16string_view part = rel.substr(start, end - start);
        if (part.empty() || part == u"." || part == u".." || part.find(u'\0') != std::u16string_view::npos)
            return false;
        names.push_back(toUtf8(part));
        if (end == rel.size()) return true;
        start = end + 1;
    }
}

int openFolderBelow(int dirfd, const std::string* names, std::size_t count, int flags, UniqueFd& out) {
    if (count == 0) {
        int fd = ::openat(dirfd, ".", flags);
        if (fd < 0) return errno;
        out.reset(fd);
        return 0;
    }
    UniqueFd cur;
    int at = dirfd;
    std::size_t i = 0;
    while (i < count) {
        // As many names as fit into one part.
        std::string part = names[i];
        std::size_t j = i + 1;
        while (j < count && part.size() + 1 + names[j].size() < kChunkBytes) {
            part += '/';
            part += names[j];
            ++j;
        }
        int fd = openat2Beneath(at, part, j == count ? flags : kSearchFolder);
        if (fd < 0) {
            int err = errno;
            if (!unavailable(err)) return err;
            // No openat2 here: the rest by hand.
            UniqueFd rest;
            if (int walkErr = walk(at, names + i, count - i, flags, rest)) return walkErr;
            out = std::move(rest);
            return 0;
        }
        cur.reset(fd);
        at = cur.get();
        i = j;
    }
    out = std::move(cur);
    return 0;
}

} // namespace platform::fs::detail
