#pragma once
// Windows inside one program: a handle bound to the thread that created it and a procedure
// that handles its messages on that thread. Any thread may post to a handle; a post to a
// window that is gone fails, and messages still queued for it are dropped unhandled.
#include <cstdint>
#include <functional>

#include "platform/window/Message.h"
#include "platform/window/WindowHandle.h"

namespace platform::window {

using WindowProc = std::function<std::intptr_t(const Message&)>;

// A new window on the calling thread's queue.
WindowHandle createWindow(WindowProc proc);
// From the window's own thread; false for a handle that is not a window or another thread's.
bool destroyWindow(WindowHandle hwnd);
bool isWindow(WindowHandle hwnd);

// Appends the message to the window's thread queue. False when the window is gone.
bool postMessage(WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
// Runs `fn` on the window's thread and waits for it: at once on that thread, else when the
// thread next takes messages. False when the window is gone or its thread ended first.
bool callOnWindowThread(WindowHandle hwnd, const std::function<void()>& fn);

// The calling thread's queue.
bool getMessage(Message& out);   // false for WM_QUIT
bool peekMessage(Message& out);  // removes; false when nothing waits
void postQuitMessage(int exitCode);
// Calls the procedure of the message's window; 0 when the window is gone.
std::intptr_t dispatchMessage(const Message& msg);

// A window destroyed with its scope.
class ScopedWindow {
public:
    ScopedWindow() = default;
    explicit ScopedWindow(WindowProc proc) : hwnd_(createWindow(std::move(proc))) {}
    ~ScopedWindow() { reset(); }
    ScopedWindow(const ScopedWindow&) = delete;
    ScopedWindow& operator=(const ScopedWindow&) = delete;

    WindowHandle handle() const { return hwnd_; }
    void reset() {
        if (hwnd_) destroyWindow(hwnd_);
        hwnd_ = {};
    }

private:
    WindowHandle hwnd_;
};

} // namespace platform::window
