/*
 * Grabs each tab-focusable control of a dialog twice, first with the focus parked on the dialog
 * and then with it on the control, and reports those whose two images are equal.
 */
#include "ui/qt/FocusCheck.h"

#include <QApplication>
#include <QImage>
#include <QPointer>

#include "ui/qt/IDialogControl.h"
#include "ui/qt/KavoBaseDlg.h"

namespace ui::qt {

namespace {

// A focus change can set off repaints and further events, so a few rounds are run; user input
// stays queued, so that it cannot move the focus meanwhile.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QImage face(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

std::string nameOf(std::int32_t id, QWidget* w) {
    LayoutItem item;
    if (auto* c = dynamic_cast<const IDialogControl*>(w)) c->describeLayout(item);
    else item.kind = w->metaObject()->className();
    return item.kind + " " + std::to_string(id);
}

} // namespace

std::vector<std::string> checkFocusShown(CKavoBaseDlg& dialog) {
    std::vector<std::string> problems;
    QPointer<QWidget> saved = dialog.focusWidget();
    for (const auto& [id, w] : dialog.items()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(&dialog) || !w->isEnabled()) continue;
        // Without the focus: the dialog itself holds it.
        dialog.setFocus(Qt::OtherFocusReason);
        settle();
        const QImage without = face(w);
        w->setFocus(Qt::TabFocusReason);
        settle();
        // A control may pass the focus to a child of its own, which counts as having it.
        if (!w->hasFocus() && !w->isAncestorOf(QApplication::focusWidget())) continue;  // an inactive window
        if (face(w) == without) problems.push_back(nameOf(id, w) + " does not show the focus");
    }
    if (saved) saved->setFocus(Qt::OtherFocusReason);
    settle();
    return problems;
}

} // namespace ui::qt
