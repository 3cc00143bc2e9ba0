/*
 * Blocks a set of signals, turns them into records read from a descriptor, and restores the
 * earlier mask at the end.
 */
#include "platform/process/SignalChannel.h"

#include <sys/signalfd.h>
#include <unistd.h>

namespace platform::process {

SignalChannel::SignalChannel(std::initializer_list<int> numbers) {
    sigemptyset(&set_);
    for (int s : numbers) sigaddset(&set_, s);
    // Blocking comes first: an unblocked signal would still take its default action, which for
    // SIGTERM ends the process.
    if (::sigprocmask(SIG_BLOCK, &set_, &old_) == 0) {
        blocked_ = true;
        fd_ = ::signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
    }
}

SignalChannel::~SignalChannel() {
    if (fd_ >= 0) ::close(fd_);
    if (blocked_) ::sigprocmask(SIG_SETMASK, &old_, nullptr);
}

std::uint64_t SignalChannel::drain() {
    std::uint64_t got = 0;
    if (fd_ < 0) return got;
    signalfd_siginfo info{};
    // Ends once the non-blocking read finds nothing more. SIGTERM, number 15, sets 0x8000.
    while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        if (info.ssi_signo < 64) got |= std::uint64_t{1} << info.ssi_signo;
    return got;
}

} // namespace platform::process
