#pragma once
// An owned file descriptor, closed at the end of its life. Closing a descriptor drops the
// flock taken through it, which is what releases our locks.
#include <unistd.h>
#include <utility>

namespace platform::lock {

class LockFd {
public:
    LockFd() = default;
    explicit LockFd(int fd) : fd_(fd) {}
    ~LockFd() { reset(); }
    LockFd(LockFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    LockFd& operator=(LockFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    LockFd(const LockFd&) = delete;
    LockFd& operator=(const LockFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

} // namespace platform::lock
