/*
 * Repeats the X map request for a shown window that has not come up. watchMapping() starts a chain
 * of timers; a look ends the chain if the window is gone, hidden or up, and otherwise calls
 * askToMapAgain() and doubles the delay for the next one. Without an X connection nothing is asked
 * or watched.
 */
#include "ui/qt/MapRequest.h"

#include <memory>

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include "common/log/DebugLog.h"

namespace ui::qt {

namespace {

constexpr int kFirstLookMs = 1000;
constexpr int kLooks = 4;

xcb_connection_t* xConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void lookAgain(QPointer<QWidget> window, int look, int delayMs) {
    // Each delay counts from the look before: 1000, 2000, 4000 and 8000 ms put the looks at about
    // 1, 3, 7 and 15 seconds.
    QTimer::singleShot(delayMs, window, [window, look, delayMs] {
        if (!window || !window->isVisible() || windowIsUp(*window)) return;
        askToMapAgain(*window);
        if (look + 1 < kLooks) lookAgain(window, look + 1, delayMs * 2);
    });
}

} // namespace

bool windowIsUp(QWidget& window) {
    if (window.isMinimized()) return true;
    const QWindow* handle = window.windowHandle();
    return handle && handle->isExposed();
}

bool askToMapAgain(QWidget& window) {
    xcb_connection_t* c = xConnection();
    // windowHandle() is tested before winId(), which would create a native window where there is
    // none.
    if (!c || !window.isVisible() || windowIsUp(window) || !window.windowHandle()) return false;
    const auto id = static_cast<xcb_window_t>(window.winId());
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr), &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_UNMAPPED) return false;
    LOG_INF(u" (ui::qt::askToMapAgain)", u"Window %s was not mapped: asking again",
            window.windowTitle().toStdU16String());
    xcb_map_window(c, id);
    // xcb buffers requests, so without the flush this one could wait unsent.
    xcb_flush(c);
    return true;
}

void watchMapping(QWidget& window) {
    if (!xConnection() || !window.isWindow()) return;
    lookAgain(QPointer<QWidget>(&window), 0, kFirstLookMs);
}

} // namespace ui::qt
