#include "ui/qt/MessageText.h"

#include <cmath>

#include <QPainter>
#include <QTextLayout>

namespace {

QTextOption wrapping() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays `text` out in lines at most `width` wide, drawn with `painter` when one is given; the
// size it takes.
QSizeF layOut(const QFont& font, const QString& text, qreal width, QPainter* painter) {
    qreal height = 0, widest = 0;
    // Each line break of the text starts a paragraph of its own; an empty one is an empty line.
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(wrapping());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        if (painter) layout.draw(painter, QPointF(0, 0));
    }
    return QSizeF(widest, height);
}

} // namespace

CMessageText::CMessageText(QWidget* parent) : CKavoCtrlStatic(parent) { noEllipsis = true; }

QSize CMessageText::measure(const QFont& font, const QString& text, int maxWidth) {
    const QSizeF size = layOut(font, text, maxWidth, nullptr);
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

void CMessageText::describeLayout(LayoutItem& item) const {
    item.kind = "message text";
    const QSize needed = measure(font(), text(), width());
    item.textFits = needed.width() <= width() && needed.height() <= height();
}

void CMessageText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(textColor);
    layOut(font(), text(), width(), &p);
}
