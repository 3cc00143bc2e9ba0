#include "platform/window/WorkerThread.h"

#include <mutex>
#include <system_error>

#include "platform/error/Win32Error.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/MessageWait.h"
#include "platform/window/Window.h"

namespace platform::window {

struct WorkerThread::State {
    std::mutex mutex;
    bool done = false;
    std::shared_ptr<MessageQueue> waiter;
};

WorkerThread::~WorkerThread() { waitServingMessages(); }

bool WorkerThread::running() const {
    if (!state_) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return !state_->done;
}

std::uint32_t WorkerThread::start(std::function<void()> body) {
    if (running()) return win32::ERROR_BUSY;
    if (thread_.joinable()) thread_.join();
    auto state = std::make_shared<State>();
    try {
        thread_ = std::thread([state, body = std::move(body)] {
            struct Finish {
                State& s;
                ~Finish() {
                    std::shared_ptr<MessageQueue> waiter;
                    {
                        std::lock_guard<std::mutex> lock(s.mutex);
                        s.done = true;
                        waiter = s.waiter;
                    }
                    if (waiter) waiter->wake();
                }
            } finish{*state};
            body();
        });
    } catch (const std::system_error& e) {
        return platform::win32FromErrno(e.code().value());
    }
    state_ = std::move(state);
    return win32::ERROR_SUCCESS;
}

void WorkerThread::waitServingMessages() {
    if (!thread_.joinable() || isWorkerThread()) return;
    auto queue = MessageQueue::current();
    std::shared_ptr<State> state = state_;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->waiter = queue;
    }
    serveMessagesUntil([&state] {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->done;
    });
    // A message handled above may have waited for the worker itself and joined it already.
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->waiter.reset();
}

} // namespace platform::window
