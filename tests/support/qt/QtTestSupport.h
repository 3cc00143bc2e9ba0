#pragma once
// Helpers of the Qt tests: running the event loop until something holds, reading pixels of a
// widget as it is drawn, and the scaling state for one test.
#include <chrono>
#include <functional>
#include <optional>

#include <QColor>
#include <QImage>
#include <QWidget>

namespace qttest {

// Runs Qt's loop until `condition` holds or `timeout` passed; the condition's last answer.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Runs Qt's loop for a while.
void pump(std::chrono::milliseconds duration = std::chrono::milliseconds(20));
// The widget as it draws itself now (its own pixels, at 1:1).
QImage grab(QWidget& widget);
// The number of pixels of exactly that colour inside the rectangle.
int countColor(const QImage& image, const QRect& area, const QColor& color);

// A plain top-level window, shown and active, so that its children can really take the focus.
class ActiveWindow {
public:
    explicit ActiveWindow(QSize size = QSize(600, 300));
    QWidget& widget() { return window_; }

private:
    QWidget window_;
};
// Shows a window and waits until it is the active one.
void showActive(QWidget& window);

// A right-click at a point of `target` (its centre by default) as the window system gives it:
// a context-menu event from the mouse, which goes up to the parents that the target leaves it to.
void rightClick(QWidget& target, std::optional<QPoint> at = std::nullopt);
// The Menu key pressed while `target` has the focus, as X11 gives it: the key, and a
// context-menu event from the keyboard to the focused control.
void pressMenuKey(QWidget& target);

// Sets the process's scaling state for the scope (dialogs made meanwhile copy it).
class ScopedDpi {
public:
    explicit ScopedDpi(int dpi);
    ~ScopedDpi();

private:
    int savedX_, savedY_;
    bool savedRead_;
};

} // namespace qttest
