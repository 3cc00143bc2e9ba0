#pragma once
// A worker thread whose end a window thread can wait for without stopping its own messages:
// while it waits, the messages posted to its windows are dispatched and the calls that the
// worker (or anyone) sends to it run, so a worker blocked on a question to the window thread
// can finish.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <pthread.h>

namespace platform::window {

class WorkerThread {
public:
    WorkerThread() = default;
    // A worker still running is waited for, serving messages.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts `body` on a new thread, with a stack of `stackBytes` (0: the system's default).
    // 0, ERROR_BUSY (170) while an earlier body still runs, or the Win32 error of a thread that
    // could not be created. An ended earlier thread is joined.
    std::uint32_t start(std::function<void()> body, std::size_t stackBytes = 0);
    // A thread was started and not yet joined.
    bool exists() const { return joinable_; }
    // Its body has not returned yet.
    bool running() const;
    bool isWorkerThread() const { return joinable_ && ::pthread_equal(thread_, ::pthread_self()) != 0; }

    // Waits for the body to return while dispatching the calling thread's messages, then joins
    // the thread. A WM_QUIT taken meanwhile is posted again afterwards. Does nothing when no
    // thread exists or when called on the worker itself.
    void waitServingMessages();

    struct State;

private:
    static void* run(void* arg);
    void join();

    std::shared_ptr<State> state_;
    pthread_t thread_{};
    bool joinable_ = false;
};

} // namespace platform::window
