/*
 * Loops over the POSIX read and write calls until the whole count is moved, as either may move
 * fewer bytes than asked; a call interrupted by a signal is repeated.
 */
#include "common/archive/FileIo.h"

#include <cerrno>
#include <unistd.h>

#include "common/archive/ArchiveException.h"
#include "platform/error/Win32Error.h"

namespace archive_io {

std::size_t readFull(int fd, void* buffer, std::size_t size) {
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CArchiveException(CArchiveException::Cause::readFailed, platform::win32FromErrno(errno));
        }
        // End of file: the count returned is then below `size`, and the caller must compare the
        // two.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::uint32_t writeFull(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Bytes taken by earlier rounds stay in the file; only the error code is returned.
            return platform::win32FromErrno(errno);
        }
        // A write that takes nothing would loop for ever; the device is full in all but name.
        if (n == 0) return win32::ERROR_DISK_FULL;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace archive_io
