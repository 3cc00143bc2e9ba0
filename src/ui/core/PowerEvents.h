#pragma once
// Power and session events for the windows that run engine work: suspend and resume arrive as
// WM_POWERBROADCAST, the end of the session as WM_QUERYENDSESSION. Where the events come from
// (logind on the system bus) is the window layer's business; windows only subscribe.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/window/WindowHandle.h"

constexpr std::uintptr_t PBT_APMSUSPEND = 4;
constexpr std::uintptr_t PBT_APMRESUMECRITICAL = 6;
constexpr std::uintptr_t PBT_APMRESUMEAUTOMATIC = 18;

class IPowerEvents {
public:
    virtual ~IPowerEvents() = default;
    virtual void subscribe(platform::window::WindowHandle window) = 0;
    virtual void unsubscribe(platform::window::WindowHandle window) = 0;
};

// Hands events to the subscribed windows. The system's source calls it; tests call it directly
// in place of the source (it is the injector).
class PowerEventRelay : public IPowerEvents {
public:
    void subscribe(platform::window::WindowHandle window) override;
    void unsubscribe(platform::window::WindowHandle window) override;

    // Posts WM_POWERBROADCAST with PBT_APMSUSPEND, or with PBT_APMRESUMEAUTOMATIC.
    void suspend();
    void resume();
    // Delivers WM_QUERYENDSESSION to every window on its own thread and returns once each has
    // handled it (a window stops its run there). Windows that are gone are dropped.
    void queryEndSession();

    std::size_t subscribers() const;

private:
    void post(std::uint32_t message, std::uintptr_t wParam);
    std::vector<platform::window::WindowHandle> snapshot() const;

    mutable std::mutex mutex_;
    std::vector<platform::window::WindowHandle> windows_;
};

// The process's source of events, installed at start-up; null: none (no events ever arrive).
void setPowerEvents(IPowerEvents* events);
IPowerEvents* powerEvents();
