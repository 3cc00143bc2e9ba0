#pragma once
// What a connection manager keeps to make its connection again after a failure ended it: the
// server's address, whether its handshake was accepted, the shared-folder locks it held, and
// the failure that ended it. A session begins with a connect, is resumable once a handshake
// was accepted, and ends for good with a disconnect (a cancel, or the end of a task): then
// nothing is made again. Safe from any thread; a pause between tries ends at once when the
// session ends.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/error/HResult.h"

class ResumableSession {
public:
    // The data types' locks (1 files, 2 mail); others are not kept.
    static constexpr int kLockKinds = 2;
    struct Lock {
        bool held = false;
        std::u16string path;
    };
    // What a resume makes again.
    struct Target {
        std::u16string ip;
        std::uint16_t port = 0;
        Lock locks[kLockKinds];
        std::uint64_t generation = 0;
    };

    // A connection made on purpose: a new session, nothing lost yet.
    void begin(const std::u16string& ip, std::uint16_t port);
    void accepted(bool yes);
    void locked(std::int32_t dataType, const std::u16string& path);
    void unlocked(std::int32_t dataType);
    // Ended on purpose: never made again.
    void end();
    // A failure ended the connection; the first such failure since it was (re)made is kept.
    void lost(HRESULT cause);
    // Whether a request that finds no connection may make it again, and with what.
    bool resumable(Target& target) const;
    // The connection was made again for the session of `generation`; false when it ended
    // meanwhile.
    bool resumed(std::uint64_t generation);
    // The tries failed: every request fails with the cause from now on (`last`, the last
    // try's failure, where none was kept), until a new begin.
    void giveUp(HRESULT last);
    // The cause once given up; S_OK otherwise.
    HRESULT givenUpCause() const;
    // The failure that ended the connection (S_OK when none did).
    HRESULT cause() const;
    // Waits, unless the session of `generation` ends first: then false at once.
    bool pause(std::chrono::milliseconds wait, std::uint64_t generation);

private:
    bool live(std::uint64_t generation) const { return generation_ == generation && !ended_; }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::u16string ip_;
    std::uint16_t port_ = 0;
    Lock locks_[kLockKinds];
    bool accepted_ = false;
    bool ended_ = true;
    bool givenUp_ = false;
    HRESULT cause_ = S_OK;
    std::uint64_t generation_ = 0;
};
