/*
 * A call moves from Pending through Running to Done, or straight from Pending to Abandoned, and
 * the sender sleeps until one of the two end states.
 */
#include "platform/window/SentCall.h"

namespace platform::window {

void SentCall::run() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Whichever of run() and abandon() gets here first decides; the other finds the state
        // changed and does nothing.
        if (state_ != State::Pending) return;
        state_ = State::Running;
    }
    // A function that throws still releases its sender; the exception goes on up.
    struct Release {
        SentCall* self;
        ~Release() {
            {
                std::lock_guard<std::mutex> lock(self->mutex_);
                self->state_ = State::Done;
            }
            self->cv_.notify_all();
        }
    } release{this};
    // Runs without the mutex. A call already running cannot be abandoned, so the sender's captured
    // variables stay in place until it ends.
    fn_();
}

void SentCall::abandon() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != State::Pending) return;
        state_ = State::Abandoned;
    }
    cv_.notify_all();
}

bool SentCall::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return state_ == State::Done || state_ == State::Abandoned; });
    return state_ == State::Done;
}

} // namespace platform::window
