#pragma once
// An exclusive flock on a lock file beside an INI file, held for one read-modify-write. Each
// lock opens its own descriptor, so it excludes other threads of this process as well as other
// processes, and the kernel drops it when the holder dies.
#include <cstdint>
#include <string>

namespace platform::ini {

class IniFileLock {
public:
    // Blocks until the lock on `lockPath` (created when missing) is held.
    explicit IniFileLock(const std::string& lockPath);
    ~IniFileLock();
    IniFileLock(const IniFileLock&) = delete;
    IniFileLock& operator=(const IniFileLock&) = delete;

    // 0 when held, else the Win32 error of opening or locking.
    std::uint32_t error() const { return error_; }

private:
    int fd_ = -1;
    std::uint32_t error_ = 0;
};

} // namespace platform::ini
