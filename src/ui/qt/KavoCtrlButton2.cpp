/*
 * Draws a push button from images chosen by its state. initialize() needs the text, font and size
 * already set, because it loads the images, measures the caption and fixes parts_, the layout that
 * painting and describeLayout() read. The mouse events only record hover_ and ask for a repaint;
 * paintEvent() works out the state anew each time.
 */
#include "ui/qt/KavoCtrlButton2.h"

#include <QPainter>

#include "ui/qt/Colors.h"
#include "ui/qt/Paint.h"
#include "ui/qt/Skins.h"

using namespace ui::qt;

CKavoCtrlButton2::CKavoCtrlButton2(QWidget* parent) : CKavoCtrlButton(parent) { setAttribute(Qt::WA_Hover); }

void CKavoCtrlButton2::initialize() {
    // Listed in slot order, not number order: slot 4 (hover, middle) gets 293, and the pressed
    // slices in slots 6 to 8 get 286 to 288.
    static constexpr int kSliceIds[9] = {289, 290, 291, 292, 293, 294, 286, 287, 288};
    static constexpr int kMiddleIds[3] = {297, 296, 295};
    for (int i = 0; i < 9; ++i) slices_[static_cast<std::size_t>(i)] = loadSkin(SkinKind::Png, kSliceIds[i]);
    for (int i = 0; i < 3; ++i) middleFaces_[static_cast<std::size_t>(i)] = loadSkin(SkinKind::Bitmap, kMiddleIds[i]);
    caption_ = text();
    captionWidth_ = captionWidth(font(), caption_);
    // The slices are drawn at twice their design size.
    const QImage& left = slices_[6];
    const QImage& middle = slices_[7];
    const QImage& right = slices_[8];
    // The pressed slices set the end widths for all three states; a left slice 24 pixels wide
    // counts as 12.
    parts_ = layoutImageButton(width(), captionWidth_, left.width() / 2, middle.height() / 2, right.width() / 2, dpi());
    resize(parts_.width, parts_.height);
}

void CKavoCtrlButton2::setControlText(const QString& t) {
    CKavoCtrlButton::setControlText(t);
    caption_ = t;
    captionWidth_ = captionWidth(font(), caption_);
}

void CKavoCtrlButton2::describeLayout(LayoutItem& item) const {
    item.kind = "image button";
    // The caption may run over the middle by sx(3) at each end: with a middle of 60 and sx(3)
    // giving 3, a width of 66 still fits.
    item.textFits = captionWidth_ <= std::max(0, parts_.middle.width()) + 2 * sx(3) && fontMetrics().height() <= height();
}

void CKavoCtrlButton2::enterEvent(QEnterEvent* e) {
    CKavoCtrlButton::enterEvent(e);
    hover_ = true;
    update();
}

void CKavoCtrlButton2::leaveEvent(QEvent* e) {
    CKavoCtrlButton::leaveEvent(e);
    hover_ = false;
    update();
}

void CKavoCtrlButton2::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // A disabled button does not act, so the mouse over it does not light it up.
    const int state = isDown() ? 2 : hover_ && isEnabled() ? 1 : 0;
    // Pressed wins over hover: state 2 takes slots 6 and 8 and middle face 2.
    const QImage& left = slices_[static_cast<std::size_t>(state * 3)];
    const QImage& right = slices_[static_cast<std::size_t>(state * 3 + 2)];
    const QImage& middle = middleFaces_[static_cast<std::size_t>(state)];
    if (!left.isNull()) p.drawImage(toQRect(parts_.left), left);
    if (!middle.isNull()) p.drawImage(toQRect(parts_.middle), middle);
    if (!right.isNull()) p.drawImage(toQRect(parts_.right), right);
    if (hasFocus()) drawFocusRect(p, rect().adjusted(sx(3), sy(3), -sx(3), -sy(3)), QColor(Qt::white));
    if (!caption_.isEmpty()) {
        const QColor c = isDown() || isEnabled() ? QColor(Qt::white) : kSkinDisabledCaption;
        p.setFont(font());
        drawMnemonicText(p, rect(), Qt::AlignCenter | Qt::TextSingleLine, caption_, c);
    }
}
