/*
 * Two lists share one mutex here: posted messages, which peek and get take in order, and sent
 * calls, which the owning thread runs before it looks at the messages. Adding to either list
 * signals the condition variable and then the optional hook, so both kinds of waiting loop notice.
 * Closing sets a flag under the same mutex, and from then on nothing more is accepted.
 */
#include "platform/window/MessageQueue.h"

#include <utility>

namespace platform::window {

namespace {

// Closes the thread's queue when the thread ends, so that senders waiting on it are released.
struct ThreadQueue {
    std::shared_ptr<MessageQueue> queue;
    // Windows and other holders may still share the queue, so dropping this reference alone would
    // not close it.
    ~ThreadQueue() {
        if (queue) queue->close();
    }
};

thread_local ThreadQueue t_queue;

} // namespace

// The constructing thread becomes the owner, so a queue has to be made on the thread that will
// read it, as current() does.
MessageQueue::MessageQueue() : thread_(std::this_thread::get_id()) {}

MessageQueue::~MessageQueue() { close(); }

std::shared_ptr<MessageQueue> MessageQueue::current() {
    if (!t_queue.queue) t_queue.queue = std::make_shared<MessageQueue>();
    return t_queue.queue;
}

void MessageQueue::notifyPosted() {
    cv_.notify_all();
    std::function<void()> hook;
    {
        // The hook is copied under the lock but called without it, so it may use this queue
        // itself.
        std::lock_guard<std::mutex> lock(mutex_);
        hook = postHook_;
    }
    if (hook) hook();
}

bool MessageQueue::post(const Message& msg) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return false;
        posted_.push_back(msg);
    }
    notifyPosted();
    return true;
}

bool MessageQueue::send(const std::shared_ptr<SentCall>& call) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Tested under the same lock as the append: a call added after close() had emptied the
        // list would leave its sender waiting forever.
        if (closed_) return false;
        sent_.push_back(call);
    }
    notifyPosted();
    return true;
}

void MessageQueue::postQuit(int exitCode) {
    Message quit;
    quit.message = WM_QUIT;
    // A negative code survives the trip: -1 is stored as all one bits and casts back to -1 as an
    // int.
    quit.wParam = static_cast<std::uintptr_t>(exitCode);
    post(quit);
}

// Each call leaves the list before it runs, and runs unlocked, so it may post, send or peek here
// again without being run twice. Calls that arrive meanwhile are run too.
void MessageQueue::runSentCalls() {
    for (;;) {
        std::shared_ptr<SentCall> call;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (sent_.empty()) return;
            call = std::move(sent_.front());
            sent_.pop_front();
        }
        call->run();
    }
}

bool MessageQueue::peek(Message& out) {
    runSentCalls();
    std::lock_guard<std::mutex> lock(mutex_);
    if (posted_.empty()) return false;
    out = posted_.front();
    posted_.pop_front();
    return true;
}

bool MessageQueue::get(Message& out) {
    for (;;) {
        if (peek(out)) return out.message != WM_QUIT;
        std::unique_lock<std::mutex> lock(mutex_);
        // Whatever arrived after the peek is seen by this test before sleeping. A sent call also
        // ends the sleep, and the next peek runs it.
        cv_.wait(lock, [this] { return !posted_.empty() || !sent_.empty(); });
    }
}

void MessageQueue::waitForInput() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return woken_ || !posted_.empty() || !sent_.empty(); });
    // The flag stays set until a wait consumes it, so a wake() that comes before the wait is not
    // lost; several in a row count as one.
    woken_ = false;
}

void MessageQueue::wake() {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
        hook = postHook_;
    }
    cv_.notify_all();
    if (hook) hook();  // another event loop waiting on this thread looks again too
}

void MessageQueue::setPostHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    postHook_ = std::move(hook);
}

void MessageQueue::close() {
    std::deque<std::shared_ptr<SentCall>> calls;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        posted_.clear();
        // Taken out under the lock and abandoned after it, which keeps the queue's mutex and the
        // calls' own mutexes from being held together.
        calls.swap(sent_);
        postHook_ = nullptr;
    }
    for (auto& call : calls) call->abandon();
    cv_.notify_all();
}

bool MessageQueue::closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

} // namespace platform::window
