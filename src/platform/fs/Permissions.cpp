/*
 * Sets mode and group on files and folders through descriptors, and works out defaults where no
 * source gives them. makeFolder creates by name, opens what it made and hands it to
 * applyPermissions. likeFolderOf builds its FileInfo from the containing folder and the umask, or
 * from ownerOnlyFolder when fstat fails.
 */
#include "platform/fs/Permissions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/handle/UniqueFd.h"

namespace platform::fs::detail {

int applyPermissions(int fd, std::uint32_t mode, std::uint32_t group, bool folder) {
    std::uint32_t bits = mode & (folder ? 01777u : 0777u);
    // A folder lets its owner in, so that what goes into it can be written (no one else gains).
    if (folder) bits |= 0700u;
    // The group goes first because its outcome decides the final bits. When it fails, 0750 becomes
    // 0700 and 0664 becomes 0644.
    if (::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(group)) != 0) {
        // Another group's members: no more than the source lets everyone do.
        bits &= ~(070u & ~((bits & 07u) << 3));
    }
    if (::fchmod(fd, static_cast<mode_t>(bits)) != 0) return errno;
    return 0;
}

int makeFolder(int dirfd, const char* name, const FileInfo* like) {
    if (!like) return ::mkdirat(dirfd, name, 0777) == 0 ? 0 : errno;
    if (::mkdirat(dirfd, name, 0700) != 0) return errno;
    // Opened without following a link, so that a link put at the name since mkdirat gives an error
    // instead of having its target's mode changed.
    UniqueFd made(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!made.valid()) return errno;
    return applyPermissions(made.get(), like->mode, like->group, true);
}

std::uint32_t currentUmask() {
    // umask(2) itself would change it for a moment under every other thread.
    UniqueFd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    char text[4096];
    const ssize_t n = status.valid() ? ::read(status.get(), text, sizeof text - 1) : -1;
    if (n <= 0) return 077;
    // strstr needs the terminator; the read left one byte free for it.
    text[n] = 0;
    const char* at = std::strstr(text, "\nUmask:");
    if (!at) return 077;
    return static_cast<std::uint32_t>(std::strtoul(at + 7, nullptr, 8)) & 0777u;
}

FileInfo likeFolderOf(int folderFd, bool folder) { return likeFolderOf(folderFd, folder, currentUmask()); }

FileInfo likeFolderOf(int folderFd, bool folder, std::uint32_t umask) {
    struct stat st{};
    if (::fstat(folderFd, &st) != 0) {
        FileInfo owner = ownerOnlyFolder();
        if (!folder) owner.mode = 0600;
        return owner;
    }
    FileInfo like;
    like.type = folder ? EntryType::Folder : EntryType::File;
    // A folder of 0775 with umask 022 gives 0755 for a new folder and 0644 for a new file.
    like.mode = static_cast<std::uint32_t>(st.st_mode) & (folder ? 0777u : 0666u) & ~umask;
    like.group = static_cast<std::uint32_t>(st.st_gid);
    return like;
}

FileInfo ownerOnlyFolder() {
    FileInfo info;
    info.type = EntryType::Folder;
    info.mode = 0700;
    info.group = static_cast<std::uint32_t>(::getegid());
    return info;
}

} // namespace platform::fs::detail
