#pragma once
// The message queue of one thread: posted messages in order, and calls sent by other threads,
// which run whenever this thread takes messages (as sent messages do under Windows). A queue
// closes when its thread ends: pending messages are dropped, pending calls abandoned, and later
// posts fail.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/window/Message.h"
#include "platform/window/SentCall.h"

namespace platform::window {

class MessageQueue {
public:
    MessageQueue();
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // The calling thread's queue, made on first use.
    static std::shared_ptr<MessageQueue> current();

    std::thread::id threadId() const { return thread_; }

    // From any thread. False once the queue is closed.
    bool post(const Message& msg);
    bool send(const std::shared_ptr<SentCall>& call);
    void postQuit(int exitCode);

    // On the owning thread. Runs pending calls, then removes the oldest posted message into
    // `out`; false when none is waiting.
    bool peek(Message& out);
    // Waits for a posted message (running calls meanwhile); false when it is WM_QUIT.
    bool get(Message& out);
    // Blocks until a message or a call is waiting, or wake() was called since the last return.
    void waitForInput();
    // Releases one waitForInput (from any thread).
    void wake();

    // Called on the posting thread after every post, send and wake, so that another event loop
    // can schedule a visit to this queue. Set by the owning thread before others post.
    void setPostHook(std::function<void()> hook);

    // Drops pending messages, abandons pending calls, refuses later posts.
    void close();
    bool closed() const;

private:
    void runSentCalls();
    void notifyPosted();

    const std::thread::id thread_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Message> posted_;
    std::deque<std::shared_ptr<SentCall>> sent_;
    bool woken_ = false;
    bool closed_ = false;
    std::function<void()> postHook_;
};

} // namespace platform::window
