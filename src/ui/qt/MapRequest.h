#pragma once
// A window that the window manager was asked to map and never did stays off the screen for good:
// a manager that was starting when the request came (it had taken the requests over but was not
// handling them yet) may drop it, and raising or activating an unmapped window shows nothing. A
// top-level dialog therefore asks again while it is shown but not up, a few times at growing
// intervals, and a second start of the program asks again before it brings the window to the
// front.
class QWidget;

namespace ui::qt {

// The window is on the screen as its state asks: exposed, or minimised.
bool windowIsUp(QWidget& window);
// Asks the display again to map the window when it is shown, not up and unmapped on the X
// server; true when it asked. Nothing on a platform without X.
bool askToMapAgain(QWidget& window);
// Watches a top-level window that is being shown: 1, 2, 4 and 8 seconds on, while it is shown
// and not up, it asks again.
void watchMapping(QWidget& window);

} // namespace ui::qt
