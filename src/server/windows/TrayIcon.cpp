/*
 * Wraps a QSystemTrayIcon and turns its activation signal into the two callbacks of ITrayIcon,
 * which are looked up at each activation and so may be set or replaced after construction.
 */
#include "server/windows/TrayIcon.h"

#include <QCursor>
#include <QSystemTrayIcon>

QtTrayIcon::QtTrayIcon() : icon_(new QSystemTrayIcon) {
    // The icon is also the connection's context, so deleting it in the destructor ends the calls
    // that use the captured this.
    QObject::connect(icon_, &QSystemTrayIcon::activated, icon_, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick && onDoubleClick) onDoubleClick();
        if (reason == QSystemTrayIcon::Context && onContextMenu) onContextMenu(QCursor::pos());
    });
}

QtTrayIcon::~QtTrayIcon() { delete icon_; }

bool QtTrayIcon::available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtTrayIcon::show(const QIcon& icon, const QString& tip) {
    icon_->setIcon(icon);
    icon_->setToolTip(tip);
    icon_->show();
}

// Only hides the icon; a later show() brings it back.
void QtTrayIcon::remove() { icon_->hide(); }

void QtTrayIcon::showMessage(const QString& title, const QString& text, int milliseconds) {
    icon_->showMessage(title, text, QSystemTrayIcon::Information, milliseconds);
}

void QtTrayIcon::setMenu(QMenu* menu) { icon_->setContextMenu(menu); }
