/*
 * Keeps the process-wide pause event and two atomic counters shared by a run and the windows. The
 * mutex covers only the pointer to the event, never a wait on it.
 */
#include "engine/syncmgr/RunValues.h"

#include <mutex>

namespace {
std::mutex g_pauseMutex;
std::shared_ptr<platform::sync::ManualResetEvent> g_pause;
std::atomic<std::uint32_t> g_selectedTotal{0};
std::atomic<std::uint32_t> g_doneOffset{0};
} // namespace

std::shared_ptr<platform::sync::ManualResetEvent> pauseEvent() {
    std::lock_guard<std::mutex> lock(g_pauseMutex);
    return g_pause;
}

void openPauseEvent() {
    std::lock_guard<std::mutex> lock(g_pauseMutex);
    g_pause = std::make_shared<platform::sync::ManualResetEvent>(true);
}

void closePauseEvent() {
    std::shared_ptr<platform::sync::ManualResetEvent> old;
    {
        std::lock_guard<std::mutex> lock(g_pauseMutex);
        old.swap(g_pause);
    }
    if (old) old->set();  // nobody may stay held by an event that is gone
}

// Waits on its own shared reference with the mutex free, so closePauseEvent can swap the event out
// and signal it meanwhile.
void waitWhilePaused() {
    if (auto ev = pauseEvent()) ev->wait();
}

std::atomic<std::uint32_t>& runSelectedTotal() { return g_selectedTotal; }

std::atomic<std::uint32_t>& runDoneOffset() { return g_doneOffset; }
