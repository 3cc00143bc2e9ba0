/*
 * Keeps, under one mutex, what is needed to rebuild a broken connection. begin() resets it all and
 * raises the generation; accepted() and locked() add to it, and resumable() copies it out together
 * with that generation. The generation is handed back to pause() and resumed(), which return false
 * if the session has since ended or been replaced.
 */
#include "net/ResumableSession.h"

void ResumableSession::begin(const std::u16string& ip, std::uint16_t port) {
    std::lock_guard<std::mutex> hold(mutex_);
    ++generation_;
    ip_ = ip;
    port_ = port;
    for (Lock& lock : locks_) lock = Lock{};
    accepted_ = false;
    ended_ = false;
    givenUp_ = false;
    cause_ = S_OK;
    // Wakes a pause of the session before, whose generation is no longer current.
    changed_.notify_all();
}

void ResumableSession::accepted(bool yes) {
    std::lock_guard<std::mutex> hold(mutex_);
    accepted_ = yes;
}

void ResumableSession::locked(std::int32_t dataType, const std::u16string& path) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Type 1 uses slot 0 and type 2 slot 1; other types are ignored without an error.
    if (dataType >= 1 && dataType <= kLockKinds) locks_[dataType - 1] = Lock{true, path};
}

void ResumableSession::unlocked(std::int32_t dataType) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (dataType >= 1 && dataType <= kLockKinds) locks_[dataType - 1] = Lock{};
}

void ResumableSession::end() {
    std::lock_guard<std::mutex> hold(mutex_);
    ended_ = true;
    changed_.notify_all();
}

void ResumableSession::lost(HRESULT cause) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Later failures often only follow from the first, so they do not replace it.
    if (!ended_ && SUCCEEDED(cause_)) cause_ = cause;
}

bool ResumableSession::resumable(Target& target) const {
    std::lock_guard<std::mutex> hold(mutex_);
    if (ended_ || givenUp_ || !accepted_) return false;
    target.ip = ip_;
    target.port = port_;
    for (int i = 0; i < kLockKinds; ++i) target.locks[i] = locks_[i];
    target.generation = generation_;
    return true;
}

bool ResumableSession::resumed(std::uint64_t generation) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!live(generation)) return false;
    cause_ = S_OK;
    return true;
}

void ResumableSession::giveUp(HRESULT last) {
    std::lock_guard<std::mutex> hold(mutex_);
    givenUp_ = true;
    // A successful `last` becomes E_FAIL, so a failure is on record when this returns.
    if (SUCCEEDED(cause_)) cause_ = FAILED(last) ? last : E_FAIL;
}

HRESULT ResumableSession::givenUpCause() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return givenUp_ ? cause_ : S_OK;
}

HRESULT ResumableSession::cause() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return cause_;
}

bool ResumableSession::pause(std::chrono::milliseconds wait, std::uint64_t generation) {
    std::unique_lock<std::mutex> hold(mutex_);
    // The predicate keeps a spurious wakeup from cutting the pause short.
    changed_.wait_for(hold, wait, [&] { return !live(generation); });
    return live(generation);
}
