/*
 * Paints the face, dot, caption and focus border, and reports the same geometry for layout checks.
 * faceRect and UI_CHECK_TEXT_GAP fix where the caption starts in both paintEvent and
 * describeLayout, so the two have to change together.
 */
#include "ui/qt/BrvRadioButton.h"

#include <QPainter>

#include "ui/qt/Paint.h"

CBrvRadioButton::CBrvRadioButton(QWidget* parent) : QRadioButton(parent), CBrvControlBase(this, 1) {}

QRect CBrvRadioButton::faceRect() const {
    const int size = controlMetrics().UI_CHECK_BOX_SIZE;
    // Centred in the height: a face of 13 in a height of 20 starts at y 3.
    return QRect(0, (height() - size) / 2, size, size);
}

void CBrvRadioButton::describeLayout(LayoutItem& item) const {
    item.kind = "radio button";
    const QFontMetrics fm(font());
    // The gap counts only with a caption: a face of 13, a gap of 4 and a text of 60 need a width
    // of 77.
    const int textWidth = text().isEmpty() ? 0 : controlMetrics().UI_CHECK_TEXT_GAP + fm.horizontalAdvance(text());
    item.textFits = faceRect().width() + textWidth <= width() && faceRect().height() <= height() &&
                    (text().isEmpty() || fm.height() <= height());
    QRect ink = faceRect();
    if (!text().isEmpty()) {
        const int left = faceRect().right() + 1 + controlMetrics().UI_CHECK_TEXT_GAP;
        const QRect drawn(left, (height() - fm.height()) / 2, ui::qt::captionWidth(font(), text()), fm.height());
        item.textRect = ui::qt::toUiRect(drawn.intersected(rect()));
        ink |= drawn;
    }
    item.inkRect = ui::qt::toUiRect(ink.intersected(rect()));
}

void CBrvRadioButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), backgroundColor);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Half a pixel in on each side, so the one-pixel outline runs through pixel centres and stays
    // inside the face.
    const QRectF face = QRectF(faceRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(darkEdge);
    p.setBrush(isEnabled() ? faceFill : disabledFaceFill);
    p.drawEllipse(face);
    if (isChecked()) {
        // Thirty percent off each side leaves a dot of 40 percent: a face 12 wide gets one of 4.8.
        const double inset = face.width() * 0.3;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(50, 50, 50));
        p.drawEllipse(face.adjusted(inset, inset, -inset, -inset));
    }
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(textColor, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // drawRect with a one-pixel pen reaches one pixel beyond the rectangle's size, so without
        // the -1 the right and bottom lines would fall outside the control.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (text().isEmpty()) return;
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect textRect = rect().adjusted(faceRect().right() + 1 + controlMetrics().UI_CHECK_TEXT_GAP, 0, 0, 0);
    ui::qt::drawMnemonicText(p, textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text(),
                     isEnabled() ? textColor : disabledTextColor);
}
