/*
 * Reduces a statx result, taken from a descriptor or from a name in a folder, to the fields that
 * two looks at a file are compared by.
 */
#include "platform/fs/FileVersion.h"

#include <sys/sysmacros.h>

#include "platform/fs/Internal.h"

namespace platform::fs {

FileVersion versionFrom(const struct statx& st) {
    FileVersion v;
    v.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    v.inode = st.stx_ino;
    v.size = st.stx_size;
    v.writeSec = st.stx_mtime.tv_sec;
    v.writeNsec = st.stx_mtime.tv_nsec;
    v.changeSec = st.stx_ctime.tv_sec;
    v.changeNsec = st.stx_ctime.tv_nsec;
    return v;
}

int versionOf(int fd, FileVersion& out) {
    struct statx st{};
    if (int err = detail::statFd(fd, st)) return err;
    // Written only on success, so after an error the caller still has its earlier state.
    out = versionFrom(st);
    return 0;
}

int versionAt(int folderFd, const std::string& name, bool follow, FileVersion& out) {
    struct statx st{};
    if (int err = detail::statAt(folderFd, name.c_str(), follow, st)) return err;
    out = versionFrom(st);
    return 0;
}

} // namespace platform::fs
