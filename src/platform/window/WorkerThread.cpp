/*
 * The worker and its starter share a small state object holding the end flag and the queue to
 * wake. The worker sets the flag when its body returns and wakes that queue; the waiting thread
 * serves messages until it sees the flag, then joins.
 */
#include "platform/window/WorkerThread.h"

#include <mutex>

#include "platform/error/Win32Error.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/MessageWait.h"
#include "platform/window/Window.h"

namespace platform::window {

struct WorkerThread::State {
    std::mutex mutex;
    bool done = false;
    // The queue of the thread now waiting, null while nobody waits.
    std::shared_ptr<MessageQueue> waiter;
};

WorkerThread::~WorkerThread() { waitServingMessages(); }

bool WorkerThread::running() const {
    if (!state_) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return !state_->done;
}

namespace {

// What a new thread runs: the body, then the news that it ended.
struct Launch {
    std::shared_ptr<WorkerThread::State> state;
    std::function<void()> body;
};

} // namespace

void* WorkerThread::run(void* arg) {
    std::unique_ptr<Launch> launch(static_cast<Launch*>(arg));
    // Declared after launch and so destroyed before it, while the state is still held. The body's
    // captures go only after the flag is set, so it is the join that guarantees they are gone.
    struct Finish {
        State& s;
        ~Finish() {
            std::shared_ptr<MessageQueue> waiter;
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                s.done = true;
                // Copied under the lock and woken after it, since the waiter's test takes this
                // same mutex.
                waiter = s.waiter;
            }
            if (waiter) waiter->wake();
        }
    } finish{*launch->state};
    launch->body();
    return nullptr;
}

void WorkerThread::join() {
    if (!joinable_) return;
    ::pthread_join(thread_, nullptr);
    joinable_ = false;
}

std::uint32_t WorkerThread::start(std::function<void()> body, std::size_t stackBytes) {
    if (running()) return win32::ERROR_BUSY;
    // The earlier body has returned by now, so this waits only for that thread's last steps.
    join();
    auto state = std::make_shared<State>();
    auto launch = std::make_unique<Launch>(Launch{state, std::move(body)});
    pthread_attr_t attr;
    if (int err = ::pthread_attr_init(&attr)) return platform::win32FromErrno(err);
    int err = stackBytes ? ::pthread_attr_setstacksize(&attr, stackBytes) : 0;
    if (!err) err = ::pthread_create(&thread_, &attr, &WorkerThread::run, launch.get());
    ::pthread_attr_destroy(&attr);
    if (err) return platform::win32FromErrno(err);
    // Given up only after creation succeeded; on the error paths above the unique_ptr still frees
    // it.
    launch.release();  // the thread owns it now
    joinable_ = true;
    state_ = std::move(state);
    return win32::ERROR_SUCCESS;
}

void WorkerThread::waitServingMessages() {
    // A thread joining itself would never return.
    if (!joinable_ || isWorkerThread()) return;
    auto queue = MessageQueue::current();
    std::shared_ptr<State> state = state_;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // Registered before the flag is first tested: a worker that ended earlier is seen by that
        // test, and one that ends later finds the queue to wake.
        state->waiter = queue;
    }
    serveMessagesUntil([&state] {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->done;
    });
    // A message handled above may have waited for the worker itself and joined it already.
    join();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->waiter.reset();
}

} // namespace platform::window
