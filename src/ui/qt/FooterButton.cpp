/*
 * Draws a footer button from three skin bitmaps and keeps the hover flag that helps to choose
 * between them. Enter, leave and enabled-state events change the flag and ask for a repaint;
 * painting combines it with Qt's own pressed state, which wins. The face is looked up at each
 * paint, so a change of state needs no more than update().
 */
#include "ui/qt/FooterButton.h"

#include <QEvent>
#include <QPainter>

#include "ui/qt/Colors.h"
#include "ui/qt/Paint.h"
#include "ui/qt/Skins.h"

using namespace ui::qt;

const FooterSkin& footerSkin() {
    static const FooterSkin skin;
    return skin;
}

CFooterButton::CFooterButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void CFooterButton::initialize() {
    const QImage normal = loadSkin(SkinKind::Bitmap, footerSkin().normal);
    // At the scale of 2.0, a face 48 pixels high gives a button 24 high; a missing bitmap leaves
    // the size alone.
    if (!normal.isNull()) resize(width(), static_cast<int>(normal.height() / footerSkin().scale));
}

void CFooterButton::setControlText(const QString& t) {
    setText(t);
    update();
}

QSize CFooterButton::sizeHint() const { return QSize(captionWidth(font(), text()) + 16, fontMetrics().height() + 8); }

void CFooterButton::describeLayout(LayoutItem& item) const {
    item.kind = "footer button";
    item.textFits = captionWidth(font(), text()) + 2 <= width() && fontMetrics().height() <= height();
}

void CFooterButton::enterEvent(QEnterEvent* e) {
    QAbstractButton::enterEvent(e);
    // A disabled button (the footer's filler, say) does not act, so it does not light up.
    if (!hover_ && isEnabled()) {
        hover_ = true;
        update();
    }
}

void CFooterButton::leaveEvent(QEvent* e) {
    QAbstractButton::leaveEvent(e);
    hover_ = false;
    update();
}

// Disabling a button under the pointer does not move the pointer off it, so the hover face is
// dropped here instead of at the next leave.
void CFooterButton::changeEvent(QEvent* e) {
    QAbstractButton::changeEvent(e);
    if (e->type() == QEvent::EnabledChange && !isEnabled() && hover_) {
        hover_ = false;
        update();
    }
}

void CFooterButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const FooterSkin& skin = footerSkin();
    const bool pressed = isDown();
    const QImage face = loadSkin(SkinKind::Bitmap, pressed ? skin.pressed : hover_ ? skin.hover : skin.normal);
    const int w = width(), h = height();
    // On a button 67 pixels wide, the inner columns are stretched over 65, between two borders of
    // 1 pixel each; below 2 pixels the borders would not fit side by side.
    if (!face.isNull() && w >= 2) {
        const int fw = face.width(), fh = face.height();
        p.drawImage(QRect(0, 0, 1, h), face, QRect(0, 0, 1, fh));
        p.drawImage(QRect(w - 1, 0, 1, h), face, QRect(fw - 1, 0, 1, fh));
        p.drawImage(QRect(1, 0, w - 2, h), face, QRect(1, 0, fw - 2, fh));
    }
    if (hasFocus()) drawFocusRect(p, rect().adjusted(1, 1, -1, -1), pressed ? QColor(Qt::white) : QColor(Qt::black));
    const QColor caption = pressed ? QColor(Qt::white) : !isEnabled() ? kSkinDisabledCaption : QColor(Qt::black);
    p.setFont(font());
    drawMnemonicText(p, rect(), Qt::AlignCenter | Qt::TextSingleLine, text(), caption);
}
