/*
 * Draws the whole menu by hand on the row geometry that Qt computes. The style sheet's part is to
 * make Qt reserve enough space, since paintEvent() replaces the drawing. Padding, icon position
 * and textRect() all build on iconSize_ and must be changed together.
 */
#include "server/windows/KavoMenu.h"

#include <QPainter>

const QColor CKavoMenu::kBackground{50, 50, 50};
const QColor CKavoMenu::kHighlight{128, 0, 0};
const QColor CKavoMenu::kFrameLight{100, 100, 100};
const QColor CKavoMenu::kFrameDark{150, 150, 150};

// With an 18-pixel icon the left padding is 18 + 6 = 24, the same offset that textRect() uses.
CKavoMenu::CKavoMenu(int iconSize, QWidget* parent) : QMenu(parent), iconSize_(iconSize) {
    // Room for the icon before the text, and rows at least as high as the icon.
    setStyleSheet(QStringLiteral("QMenu { background: rgb(50,50,50); border: 1px solid rgb(100,100,100); }"
                                 "QMenu::item { padding: 4px 16px 4px %1px; min-height: %2px; color: white; }")
                      .arg(iconSize_ + 6)
                      .arg(iconSize_));
}

void CKavoMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.setPen(kFrameLight);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    for (QAction* action : actions()) {
        const QRect r = actionGeometry(action);
        if (r.isEmpty() || !action->isVisible()) continue;
        const bool hot = action == activeAction() && action->isEnabled();
        if (hot) {
            p.fillRect(r, kHighlight);
            // A raised frame: light at the top and left, dark at the bottom and right.
            p.setPen(kFrameLight);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            // Drawn after the light lines, so the two corners they share end up dark.
            p.setPen(kFrameDark);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
        // Centres the icon in the row: 26 pixels high with an 18-pixel icon leaves 4 above it.
        if (!action->icon().isNull())
            action->icon().paint(&p, QRect(r.left() + 2, r.top() + (r.height() - iconSize_) / 2, iconSize_, iconSize_));
        // Set for each row, because a highlighted row leaves the frame's dark pen behind.
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(textRect(r), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   action->text());
    }
}
