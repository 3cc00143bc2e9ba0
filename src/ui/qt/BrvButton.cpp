/*
 * Draws a push button from the colours in CBrvControlBase, while QAbstractButton supplies the
 * pressing, clicking and focus behaviour.
 */
#include "ui/qt/BrvButton.h"

#include <QPainter>

#include "ui/qt/Paint.h"

using namespace ui::qt;

CBrvButton::CBrvButton(QWidget* parent) : QAbstractButton(parent), CBrvControlBase(this, 1) {
    setFocusPolicy(Qt::StrongFocus);
}

void CBrvButton::setControlText(const QString& t) {
    setText(t);  // "&" marks register the button's mnemonic
    update();
}

// Leaves two pixels more than describeLayout asks for: with a caption of 50 and sx(3) of 3, the
// hint is 60 wide and the check needs 58.
QSize CBrvButton::sizeHint() const {
    return QSize(captionWidth(font(), text()) + 2 * sx(3) + 4, fontMetrics().height() + 2 * sx(3) + 2);
}

void CBrvButton::describeLayout(LayoutItem& item) const {
    item.kind = "button";
    // The caption has to clear the focus rectangle on both sides.
    item.textFits = captionWidth(font(), text()) + 2 * sx(3) + 2 <= width() &&
                    fontMetrics().height() <= height() - 2;
}

void CBrvButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    const bool disabled = !isEnabled();
    // Disabled is tested first, so a disabled button never shows the pressed colour. The fill
    // comes before the frame, focus rectangle and caption, which it would otherwise cover.
    p.fillRect(r, disabled ? disabledBackgroundColor : isDown() ? pressedBackground : backgroundColor);
    draw3dFrame(p, r, lightEdge, darkEdge);
    if (hasFocus()) drawFocusRect(p, r.adjusted(sx(3), sx(3), -sx(3), -sx(3)), disabled ? disabledTextColor : textColor);
    p.setFont(font());
    drawMnemonicText(p, r, Qt::AlignCenter | Qt::TextSingleLine, text(), disabled ? disabledTextColor : textColor);
}
