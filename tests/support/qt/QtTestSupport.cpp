/*
 * Drives widgets from test code by running Qt's event loop in the calling thread, so queued work
 * proceeds while a test waits. Showing a window builds on the polling wait, while the input
 * helpers go through sendEvent, so the handlers have already run when they return. The scaling
 * scope saves process-wide state, overrides it and puts it back.
 */
#include "support/qt/QtTestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QTest>
#include <QElapsedTimer>
#include <QEventLoop>

#include "ui/core/DpiState.h"

namespace qttest {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        // The last round of events may have made the condition true just as the time ran out, so
        // it is asked once more.
        if (t.elapsed() > timeout.count()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void pump(std::chrono::milliseconds duration) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < duration.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QImage grab(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

int countColor(const QImage& image, const QRect& area, const QColor& color) {
    int n = 0;
    // Clipping keeps pixelColor inside the image; an area wholly outside gives an empty rectangle
    // and a count of 0.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb()) ++n;
    return n;
}

void showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    waitUntil([&] { return window.isActiveWindow(); });
}

ActiveWindow::ActiveWindow(QSize size) {
    window_.resize(size);
    showActive(window_);
}

ScopedDpi::ScopedDpi(int dpi) {
    _DPI_STATE& s = processDpiState();
    savedX_ = s.dpiX;
    savedY_ = s.dpiY;
    savedRead_ = s.read;
    setProcessDpi(dpi, dpi);
}

ScopedDpi::~ScopedDpi() {
    _DPI_STATE& s = processDpiState();
    // Written field by field, so the read flag returns to its saved value along with both axes.
    s.dpiX = savedX_;
    s.dpiY = savedY_;
    s.read = savedRead_;
}

void rightClick(QWidget& target, std::optional<QPoint> at) {
    const QPoint local = at.value_or(target.rect().center());
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, target.mapToGlobal(local));
    QApplication::sendEvent(&target, &event);
}

void pressMenuKey(QWidget& target) {
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(0, 0), target.mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(&target, &menu);
    QTest::keyClick(&target, Qt::Key_Menu);
}

} // namespace qttest
