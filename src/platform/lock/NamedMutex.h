#pragma once
// A named mutex shared by the threads and processes of one user ("Local\" names and names
// without a prefix) or of the whole machine ("Global\" names).
//
// Each name has three lock files in its folder (LockFolder.h, LockName.h):
//   <stem>.mutex  every open handle holds a shared flock on it, so "the mutex already
//                 existed" means another handle to the name is open somewhere;
//   <stem>.owner  ownership: an exclusive flock on a descriptor opened for that one
//                 acquisition, so two threads of one process exclude each other too;
//   <stem>.guard  held for a moment while a handle is created, so that two creators cannot
//                 both believe they were first.
// The kernel drops every flock of a process that dies, so a killed holder releases at once.
// The files stay; removing a lock file while someone may open it would split the lock.
//
// Unlike a Win32 mutex, ownership is not recursive: a thread that waits again while it owns
// the mutex waits for itself. Nothing reports an abandoned mutex.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/lock/LockFd.h"
#include "platform/lock/LockName.h"
#include "platform/lock/LockReport.h"

namespace platform::lock {

class NamedMutex {
public:
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

    // One ownership of the mutex; released when reset or destroyed, from any thread. It does
    // not end with the handle it came from: release it before closing that handle, or a new
    // creator of the name may find the mutex free but owned.
    class Hold {
    public:
        Hold() = default;
        bool held() const { return fd_.valid(); }
        void release() { fd_.reset(); }

    private:
        friend class NamedMutex;
        LockFd fd_;
    };

    NamedMutex() = default;
    NamedMutex(NamedMutex&&) noexcept = default;
    NamedMutex& operator=(NamedMutex&&) noexcept;
    ~NamedMutex();

    // Creates the mutex or opens the existing one. `existed` is set when another handle to the
    // name was already open (Win32's ERROR_ALREADY_EXISTS after a successful create). With
    // `initialOwner` the new handle also owns the mutex, but only when it created it.
    // Returns 0 or a Win32 error: 87 for an empty name, 5 for a lock folder that fails its
    // check, 1460 when another creator held the name's guard for seconds.
    static std::uint32_t create(std::u16string_view name, bool initialOwner, NamedMutex& out, bool& existed);

    bool isOpen() const { return presence_.valid(); }
    // Drops the handle, and the initial ownership if still held.
    void close();

    // Waits for ownership: 0 when `hold` now owns the mutex, ERROR_TIMEOUT (1460) when
    // `timeoutMs` ran out (0 tries once; kInfinite waits without limit), 87 when `hold`
    // already owns something, 6 on a closed handle. Safe to call from several threads at once.
    std::uint32_t wait(Hold& hold, std::uint32_t timeoutMs) const;
    std::uint32_t tryWait(Hold& hold) const { return wait(hold, 0); }

    // The process that owns the mutex, or while nobody does, another one that has it open;
    // false when none can be found (LockReport.h).
    bool findOwner(LockHolder& out) const;

    // The ownership that create took with `initialOwner`.
    bool ownsInitially() const { return initial_.held(); }
    void releaseInitialOwnership() { initial_.release(); }

private:
    LockScope scope_ = LockScope::User;
    LockFd dir_;
    std::string stem_;
    LockFd presence_;
    Hold initial_;
};

} // namespace platform::lock
