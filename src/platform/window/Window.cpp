/*
 * A process-wide table maps each window id to its thread's queue and its procedure. Posting and
 * cross-thread calls look up the entry and go through that queue, while dispatching looks it up
 * again on the receiving side, so a window destroyed in between is simply not found. The table's
 * lock covers only the table itself and is not held while procedures or sent functions run.
 */
#include "platform/window/Window.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/window/MessageQueue.h"

namespace platform::window {

namespace {

struct WindowEntry {
    std::shared_ptr<MessageQueue> queue;
    WindowProc proc;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, std::shared_ptr<WindowEntry>> windows;
    std::uint64_t next = 1;
};

Registry& registry() {
    static Registry* r = new Registry;  // outlives every thread that may still post at exit
    return *r;
}

// The shared pointer returned keeps the entry alive after the lock is released, even if the window
// is destroyed meanwhile.
std::shared_ptr<WindowEntry> find(WindowHandle hwnd) {
    if (!hwnd) return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(hwnd.id);
    return it == r.windows.end() ? nullptr : it->second;
}

} // namespace

WindowHandle createWindow(WindowProc proc) {
    auto entry = std::make_shared<WindowEntry>();
    entry->queue = MessageQueue::current();
    entry->proc = std::move(proc);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Ids start at 1 and only count up, which leaves 0 for the null handle.
    WindowHandle hwnd{r.next++};
    r.windows.emplace(hwnd.id, std::move(entry));
    return hwnd;
}

bool destroyWindow(WindowHandle hwnd) {
    Registry& r = registry();
    std::shared_ptr<WindowEntry> gone;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.windows.find(hwnd.id);
        // Only the owning thread may remove a window, so code on that thread can rely on a window
        // staying until it destroys it itself.
        if (it == r.windows.end() || it->second->queue->threadId() != std::this_thread::get_id()) return false;
        // Moved out because destroying the procedure may destroy objects that call back into this
        // table, whose mutex is not recursive.
        gone = std::move(it->second);
        r.windows.erase(it);
    }
    return true;  // the procedure is released outside the lock
}

bool isWindow(WindowHandle hwnd) { return find(hwnd) != nullptr; }

bool postMessage(WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    auto entry = find(hwnd);
    if (!entry) return false;
    return entry->queue->post(Message{hwnd, message, wParam, lParam});
}

bool callOnWindowThread(WindowHandle hwnd, const std::function<void()>& fn) {
    auto entry = find(hwnd);
    if (!entry) return false;
    // Sending to its own queue would block the thread on a call that only it can run.
    if (entry->queue->threadId() == std::this_thread::get_id()) {
        fn();
        return true;
    }
    // The call re-checks the window on its thread: one destroyed meanwhile is not called into.
    bool windowGone = false;
    auto call = std::make_shared<SentCall>([&] {
        // The check and the call happen on the window's own thread, so no other thread can destroy
        // the window between them.
        if (isWindow(hwnd))
            fn();
        else
            windowGone = true;
    });
    if (!entry->queue->send(call)) return false;
    // Released before the wait, so that this sleeping thread does not keep a destroyed window's
    // procedure alive.
    entry.reset();
    // False if the queue closed first or the window had gone by the time the call ran.
    return call->wait() && !windowGone;
}

bool getMessage(Message& out) { return MessageQueue::current()->get(out); }

bool peekMessage(Message& out) { return MessageQueue::current()->peek(out); }

void postQuitMessage(int exitCode) { MessageQueue::current()->postQuit(exitCode); }

std::intptr_t dispatchMessage(const Message& msg) {
    auto entry = find(msg.hwnd);
    // The local entry keeps the procedure alive even when it destroys its own window while
    // handling the message.
    if (!entry || !entry->proc) return 0;
    return entry->proc(msg);
}

} // namespace platform::window
