#pragma once
// The notification-area icon as the main window needs it: shown with a tip, a balloon, a
// double click and a menu. QtTrayIcon is the desktop's (QSystemTrayIcon); tests hand in one of
// their own. Without a tray on the desktop the window is never hidden.
#include <functional>

#include <QIcon>
#include <QPoint>
#include <QString>

class QMenu;

class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
    // Whether the desktop has a notification area.
    virtual bool available() const = 0;
    virtual void show(const QIcon& icon, const QString& tip) = 0;
    virtual void remove() = 0;
    virtual void showMessage(const QString& title, const QString& text, int milliseconds) = 0;
    // The menu the desktop shows on a right click (where it draws the menu itself, the same
    // items and commands).
    virtual void setMenu(QMenu* menu) = 0;

    std::function<void()> onDoubleClick;
    std::function<void(const QPoint& at)> onContextMenu;
};

class QSystemTrayIcon;

class QtTrayIcon final : public ITrayIcon {
public:
    QtTrayIcon();
    ~QtTrayIcon() override;

    bool available() const override;
    void show(const QIcon& icon, const QString& tip) override;
    void remove() override;
    void showMessage(const QString& title, const QString& text, int milliseconds) override;
    void setMenu(QMenu* menu) override;

private:
    QSystemTrayIcon* icon_;
};
