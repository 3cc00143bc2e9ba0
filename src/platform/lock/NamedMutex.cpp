/*
 * Builds a mutex out of flock calls on files in the scope's lock folder. create does its work
 * under the guard: it learns from the presence file whether the name is in use, then keeps a
 * shared lock there for the life of the handle. wait locks the owner file through a descriptor of
 * its own and hands that descriptor to the Hold, so closing it is what ends ownership. Errors come
 * back as Win32 codes.
 */
#include "platform/lock/NamedMutex.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

#include "platform/error/Win32Error.h"
#include "platform/lock/LockFolder.h"

namespace platform::lock {

namespace {

constexpr std::uint32_t kGuardWaitMs = 5000;
constexpr auto kPollSlice = std::chrono::milliseconds(5);

// flock with a deadline: 0, ERROR_TIMEOUT, or the mapped error.
std::uint32_t flockFor(int fd, int op, std::uint32_t timeoutMs) {
    if (timeoutMs == NamedMutex::kInfinite) {
        while (::flock(fd, op) != 0) {
            if (errno != EINTR) return win32FromErrno(errno);
        }
        return 0;
    }
    // flock has no timeout, so this polls. A timeout of 0 makes one attempt and then finds the
    // deadline reached; longer waits may overrun by about one slice. Pollers do not queue, so the
    // first to arrive need not be the first served.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::flock(fd, op | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return win32FromErrno(errno);
        if (std::chrono::steady_clock::now() >= deadline) return win32::ERROR_TIMEOUT;
        std::this_thread::sleep_for(kPollSlice);
    }
    return 0;
}

} // namespace

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
    if (this != &other) {
        // The old handle is let go before the new one moves in. Without the self-check above, this
        // would close the very handle being assigned.
        close();
        scope_ = other.scope_;
        dir_ = std::move(other.dir_);
        stem_ = std::move(other.stem_);
        presence_ = std::move(other.presence_);
        initial_ = std::move(other.initial_);
    }
    return *this;
}

NamedMutex::~NamedMutex() { close(); }

void NamedMutex::close() {
    // Ownership goes before presence: whoever finds the name free finds it unowned too.
    initial_.release();
    presence_.reset();
    dir_.reset();
    stem_.clear();
}

std::uint32_t NamedMutex::create(std::u16string_view name, bool initialOwner, NamedMutex& out, bool& existed) {
    existed = false;
    // Closing first matters when `out` already has this name open: its shared lock would make the
    // exclusive test below fail and the name look taken. It also means that a failed create leaves
    // `out` closed.
    out.close();
    LockName parsed = parseLockName(name);
    if (parsed.rest.empty()) return win32::ERROR_INVALID_PARAMETER;

    NamedMutex m;
    m.scope_ = parsed.scope;
    std::vector<std::string> parts = lockPathComponents(parsed.rest);
    m.stem_ = parts.back();
    LockFd top;
    if (std::uint32_t err = openScopeFolder(m.scope_, top)) return err;
    if (std::uint32_t err = openLockSubFolders(top, parts, m.scope_, m.dir_)) return err;

    // Held until create returns; on success the shared lock on the presence file is in place by
    // then, so the next creator sees it.
    LockFd guard;
    if (std::uint32_t err = openLockFile(m.dir_, m.stem_ + ".guard", m.scope_, guard)) return err;
    if (std::uint32_t err = flockFor(guard.get(), LOCK_EX, kGuardWaitMs)) return err;
    if (std::uint32_t err = openLockFile(m.dir_, m.stem_ + ".mutex", m.scope_, m.presence_)) return err;

    // Under the guard nobody else is between these two steps, so the exclusive test and the
    // change to a shared hold cannot interleave with another creator's.
    bool first = ::flock(m.presence_.get(), LOCK_EX | LOCK_NB) == 0;
    if (!first && errno != EWOULDBLOCK) return win32FromErrno(errno);
    // Locking the same descriptor again converts its lock instead of adding a second one.
    if (::flock(m.presence_.get(), LOCK_SH | LOCK_NB) != 0) return win32FromErrno(errno);

    // Ownership may still be taken although the name was free, when a Hold outlived its handle.
    // The zero timeout then makes create fail with ERROR_TIMEOUT instead of waiting.
    if (initialOwner && first) {
        if (std::uint32_t err = m.wait(m.initial_, 0)) return err;
    }
    existed = !first;
    out = std::move(m);
    return 0;
}

bool NamedMutex::findOwner(LockHolder& out) const {
    if (!isOpen()) return false;
    // Ownership is the one exclusive lock ever taken on the owner file.
    LockFd owner(::openat(dir_.get(), (stem_ + ".owner").c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (owner.valid() && findLockHolder(owner.get(), out)) return true;
    return findLockHolder(presence_.get(), out);
}

std::uint32_t NamedMutex::wait(Hold& hold, std::uint32_t timeoutMs) const {
    if (!isOpen()) return win32::ERROR_INVALID_HANDLE;
    if (hold.held()) return win32::ERROR_INVALID_PARAMETER;
    LockFd fd;
    if (std::uint32_t err = openLockFile(dir_, stem_ + ".owner", scope_, fd)) return err;
    if (std::uint32_t err = flockFor(fd.get(), LOCK_EX, timeoutMs)) return err;
    // Handed over only once the lock is granted; after a timeout the descriptor closes and `hold`
    // stays empty, ready for another try.
    hold.fd_ = std::move(fd);
    return 0;
}

} // namespace platform::lock
