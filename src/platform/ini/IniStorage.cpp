/*
 * Moves whole INI files between disk and memory and turns errno values into Win32 errors. A
 * replacement is built completely in a temp file, flushed, closed and only then renamed over the
 * target; the folder is synced last.
 */
#include "platform/ini/IniStorage.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error/Win32Error.h"
#include "platform/path/Path.h"
#include "platform/handle/UniqueFd.h"
#include "platform/text/Utf.h"

namespace platform::ini {

namespace {


// A write may take fewer bytes than asked: if 4 of 10 are taken, the next round sends the
// remaining 6. On false, errno still holds the cause.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Makes the rename itself durable. Best effort: the file is already in place.
void syncFolderOf(const std::string& path) {
    std::string folder = toUtf8(platform::path::parent(fromUtf8(path)));
    if (folder.empty()) folder = ".";
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

} // namespace

std::uint32_t readWholeFile(const std::string& path, std::string& bytes, mode_t* mode) {
    bytes.clear();
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return win32FromErrnoAt(errno, path);
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return win32FromErrno(errno);
    // A folder can be opened for reading too, so the type is checked on the open descriptor.
    if (!S_ISREG(st.st_mode)) return win32::ERROR_ACCESS_DENIED;
    if (mode) *mode = st.st_mode & 07777;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return win32FromErrno(errno);
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return 0;
}

std::uint32_t replaceWholeFile(const std::string& path, std::string_view bytes, std::optional<mode_t> mode) {
    std::string temp = path + ".tmp";
    // Clears a temp file left by a writer that died; O_EXCL below would otherwise fail on it every
    // time.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return win32FromErrnoAt(errno, temp);
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (fd.get() < 0) return win32FromErrnoAt(errno, temp);
    int err = 0;
    if (!writeAll(fd.get(), bytes)) err = errno;
    else if (mode && ::fchmod(fd.get(), *mode) != 0) err = errno;
    else if (::fsync(fd.get()) != 0) err = errno;
    // Closing can report a late write error, so it counts as a failure, but an earlier error is
    // kept as the cause.
    if (fd.close() != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return win32FromErrnoAt(err, path);
    }
    syncFolderOf(path);
    return 0;
}

} // namespace platform::ini
