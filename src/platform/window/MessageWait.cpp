/*
 * Waiting goes through a function installed per thread, or through the plain loop when none is
 * set. The plain loop empties the queue, asks whether it is done, and only then sleeps.
 */
#include "platform/window/MessageWait.h"

#include <utility>

#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"

namespace platform::window {

namespace {
thread_local MessageWait t_wait;
}

void setMessageWait(MessageWait wait) { t_wait = std::move(wait); }

void serveMessagesUntil(const std::function<bool()>& done) {
    if (t_wait) {
        // A copy: the wait may be replaced by a message handled inside it.
        MessageWait wait = t_wait;
        wait(done);
        return;
    }
    plainServeMessagesUntil(done);
}

void plainServeMessagesUntil(const std::function<bool()>& done) {
    auto queue = MessageQueue::current();
    bool quit = false;
    int quitCode = 0;
    for (;;) {
        Message msg;
        while (queue->peek(msg)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = static_cast<int>(msg.wParam);
                // The quit is only remembered, as posting it back now would make this loop take it
                // again at once.
                continue;
            }
            dispatchMessage(msg);
        }
        // Asked before sleeping, so a condition that already holds returns without blocking. A
        // change made after this test must be followed by wake().
        if (done()) break;
        queue->waitForInput();
    }
    if (quit) queue->postQuit(quitCode);
}

} // namespace platform::window
