#pragma once
// Start-up of a Qt program of the product.
#include <QString>

namespace ui::qt {

// Before the QApplication is made: Qt's own high-dpi scaling stays off (the product scales
// itself by the screen's resolution).
void prepareQtEnvironment();
// After: the embedded images, the dark palette for the parts no control of ours draws, the
// screen's resolution for the scaling state, and the bridge to the product's message queues
// (the GUI thread's pump and wait, message boxes from any thread).
void initQtApplication();
// Power and session events from logind for the windows that subscribe to powerEvents():
// `who` and `why` name the program's shutdown inhibitor. Without logind no events arrive, and
// windows may still subscribe.
void startPowerEvents(const QString& who, const QString& why);
// Before the QApplication goes.
void shutdownQtApplication();

} // namespace ui::qt
