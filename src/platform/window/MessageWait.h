#pragma once
// How a thread waits for something while its window messages keep being handled. The plain
// wait takes the thread's posted messages and sent calls itself; a thread that runs another
// event loop (the Qt GUI thread) installs its own wait, which keeps that loop running as well,
// so that painting, input and dialogs go on while it waits.
#include <functional>

namespace platform::window {

// Returns once `done` answers true. `done` is asked after every round of messages and after
// every MessageQueue::wake() of the thread's queue. A WM_QUIT taken meanwhile is posted again
// before the wait returns.
using MessageWait = std::function<void(const std::function<bool()>& done)>;

// Installs the calling thread's wait; an empty function restores the plain one.
void setMessageWait(MessageWait wait);

// Waits on the calling thread with the installed wait, else the plain one.
void serveMessagesUntil(const std::function<bool()>& done);

// The plain wait: dispatches the thread's messages, sleeping on its queue between rounds.
void plainServeMessagesUntil(const std::function<bool()>& done);

} // namespace platform::window
