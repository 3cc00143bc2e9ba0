/*
 * Keeps a wake-up as the non-zero counter of an eventfd, visible to every poll until a reset.
 * Signalling, testing and resetting do nothing when the descriptor could not be made.
 */
#include "platform/net/WakeEvent.h"

#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::net {

WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent() {
    if (fd_ >= 0) ::close(fd_);
}

void WakeEvent::signal() {
    if (fd_ < 0) return;
    const std::uint64_t one = 1;
    // A full counter is still readable, so a failed write loses nothing.
    [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

bool WakeEvent::signalled() const {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void WakeEvent::reset() {
    if (fd_ < 0) return;
    std::uint64_t value = 0;
    // One read takes the whole counter to zero, so three signals need one reset; at zero it fails
    // at once instead of blocking.
    [[maybe_unused]] ssize_t n = ::read(fd_, &value, sizeof value);
}

} // namespace platform::net
