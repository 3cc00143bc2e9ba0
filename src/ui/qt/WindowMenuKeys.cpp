/*
 * Filters the whole application's events on behalf of one dialog, passing by those of other
 * windows. F1 opens the help; the menu keys and a right-click on the header band open the window
 * menu. Where showWindowMenu returns false, the event goes on to its widget as usual.
 */
#include "ui/qt/WindowMenuKeys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>

#include "ui/qt/KavoBaseDlg.h"

CWindowMenuKeys::CWindowMenuKeys(CKavoBaseDlg& dialog) : QObject(&dialog), dialog_(dialog) {
    qApp->installEventFilter(this);
}

CWindowMenuKeys::~CWindowMenuKeys() {
    // qApp is null once the application object is gone, and then there is nothing to unregister
    // from.
    if (qApp) qApp->removeEventFilter(this);
}

bool CWindowMenuKeys::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type type = e->type();
    if ((type != QEvent::KeyPress && type != QEvent::ContextMenu) || !watched->isWidgetType()) return false;
    if (static_cast<QWidget*>(watched)->window() != &dialog_ || !dialog_.isWindow()) return false;
    if (type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        // The keypad flag is dropped so that a key carrying it still counts as unmodified.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_F1 && mods == Qt::NoModifier) {
            dialog_.launchHelp();
            return true;
        }
        const bool menuKey = (key->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
                             (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
        return menuKey && dialog_.showWindowMenu(dialog_.windowMenuKeyPoint());
    }
    const auto* menu = static_cast<QContextMenuEvent*>(e);
    // The Menu key comes as a key and as a context-menu event of the focused control: one menu.
    if (menu->reason() == QContextMenuEvent::Keyboard)
        return dialog_.showWindowMenu(dialog_.windowMenuKeyPoint());
    const QPoint at = dialog_.mapFromGlobal(menu->globalPos());
    return dialog_.inWindowMenuBand(at) && dialog_.showWindowMenu(at);
}
