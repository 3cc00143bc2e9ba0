/*
 * Withdrawal and the registration of the close function may come in either order: under the mutex
 * the first leaves a flag or the function, and the second finds it and runs the function.
 */
#include "server/core/ConnectQuestion.h"

void ConnectQuestion::onWithdraw(std::function<void()> close) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!withdrawn_) {
            close_ = std::move(close);
            return;
        }
    }
    if (close) close();
}

void ConnectQuestion::withdraw(Reason reason) {
    std::function<void()> close;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (withdrawn_) return;
        withdrawn_ = true;
        reason_ = reason;
        close = std::move(close_);
    }
    // Runs with the mutex released, so the function may call withdrawn() or reason() without
    // deadlock.
    if (close) close();
}

bool ConnectQuestion::withdrawn() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return withdrawn_;
}

ConnectQuestion::Reason ConnectQuestion::reason() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return reason_;
}
