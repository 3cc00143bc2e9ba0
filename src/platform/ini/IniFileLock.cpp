/*
 * Takes a blocking exclusive flock in the constructor and drops it in the destructor; a failure is
 * kept in error_, which the caller must check.
 */
#include "platform/ini/IniFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/error/Win32Error.h"

namespace platform::ini {

IniFileLock::IniFileLock(const std::string& lockPath) {
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) {
        error_ = win32FromErrnoAt(errno, lockPath);
        return;
    }
    int rc;
    while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {}
    if (rc != 0) {
        error_ = win32FromErrno(errno);
        ::close(fd_);
        // Keeps the destructor from closing this number again, which another open may own by then.
        fd_ = -1;
    }
}

IniFileLock::~IniFileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

} // namespace platform::ini
