/*
 * Passes power and session events on to subscribed windows, and holds the process-wide
 * IPowerEvents pointer. Suspend and resume are posted, while the end-of-session query is
 * dispatched through callOnWindowThread. A window that cannot be reached is unsubscribed on the
 * way.
 */
#include "ui/core/PowerEvents.h"

#include <algorithm>
#include <atomic>

#include "platform/window/Window.h"

namespace pw = platform::window;

namespace {
std::atomic<IPowerEvents*> g_events{nullptr};
}

// Only the pointer is stored; nothing here deletes the object.
void setPowerEvents(IPowerEvents* events) { g_events.store(events); }

IPowerEvents* powerEvents() { return g_events.load(); }

void PowerEventRelay::subscribe(pw::WindowHandle window) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A window is kept once however often it subscribes, so a single unsubscribe removes it.
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) windows_.push_back(window);
}

void PowerEventRelay::unsubscribe(pw::WindowHandle window) {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

std::size_t PowerEventRelay::subscribers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return windows_.size();
}

std::vector<pw::WindowHandle> PowerEventRelay::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return windows_;
}

void PowerEventRelay::post(std::uint32_t message, std::uintptr_t wParam) {
    // Looping over a copy keeps the list unlocked while posting; unsubscribe takes the same
    // non-recursive mutex and changes the vector, so neither the lock nor a live iterator may be
    // held here.
    for (pw::WindowHandle w : snapshot())
        if (!pw::postMessage(w, message, wParam, 0)) unsubscribe(w);
}

void PowerEventRelay::suspend() { post(pw::WM_POWERBROADCAST, PBT_APMSUSPEND); }

void PowerEventRelay::resume() { post(pw::WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC); }

void PowerEventRelay::queryEndSession() {
    for (pw::WindowHandle w : snapshot()) {
        const bool delivered = pw::callOnWindowThread(w, [w] {
            pw::dispatchMessage(pw::Message{w, pw::WM_QUERYENDSESSION, 0, 0});
        });
        if (!delivered) unsubscribe(w);
    }
}
