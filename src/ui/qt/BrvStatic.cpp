/*
 * Measures the text once and keeps the result in textWidth_, which is compared with the control's
 * width to choose between the whole and the cut text. A new text, a resize and a font change run
 * clipString, so the width and tooltip stay in step unless noEllipsis is set. Painting and
 * describeLayout both use shownText for single-line text, so the report matches what is drawn.
 */
#include "ui/qt/BrvStatic.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "ui/qt/Paint.h"

using namespace ui::qt;

QString elidePath(const QFontMetrics& fm, const QString& path, int width) {
    if (fm.horizontalAdvance(path) <= width) return path;
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString ellipsis(QChar(0x2026));
    if (cut > 0) {
        const QString tail = path.mid(cut);
        // The tail keeps its separator. At 10 pixels a character, "/data/files/a.txt" in 120 has
        // the tail "/a.txt" and, with the ellipsis, leaves 50 for the head: "/data…/a.txt". If the
        // tail does not fit, or there is no separator after the first character, the start of the
        // path is cut instead.
        const int room = width - fm.horizontalAdvance(ellipsis + tail);
        if (room >= 0) {
            QString head = path.left(cut);
            while (!head.isEmpty() && fm.horizontalAdvance(head) > room) head.chop(1);
            return head + ellipsis + tail;
        }
    }
    return fm.elidedText(path, Qt::ElideLeft, width);
}

CBrvStatic::CBrvStatic(QWidget* parent) : QWidget(parent), CBrvControlBase(this, 0) {
    setFocusPolicy(Qt::NoFocus);
}

void CBrvStatic::setAlignment(Qt::Alignment a) {
    alignment_ = a;
    update();
}

void CBrvStatic::setText(const QString& t) {
    if (!noEllipsis) clipString(t);
    text_ = t;
    // Needed for a no-ellipsis static, which skips clipString; sizeHint reads this width.
    textWidth_ = fontMetrics().horizontalAdvance(t);
    update();
}

HRESULT CBrvStatic::clipString(const QString& newText) {
    textWidth_ = fontMetrics().horizontalAdvance(newText);
    // An exact fit needs no tooltip: a text of 100 in a width of 100 drops it, one of 101 sets it.
    if (width() >= textWidth_) {
        if (hasToolTip()) removeToolTip();
    } else {
        // Qualified because QWidget has a setToolTip as well, which would make the plain name
        // ambiguous.
        CBrvControlBase::setToolTip(newText);
    }
    return S_OK;
}

void CBrvStatic::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (!noEllipsis) clipString(text_);  // a static laid out anew may now be too narrow
}

void CBrvStatic::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // textWidth_ still holds the measure of the old font at this point.
    if (e->type() == QEvent::FontChange && !noEllipsis) clipString(text_);
}

QString CBrvStatic::shownText() const {
    if (noEllipsis || textWidth_ <= width()) return text_;
    return pathEllipsis ? elidePath(fontMetrics(), text_, width()) : fontMetrics().elidedText(text_, Qt::ElideRight, width());
}

QSize CBrvStatic::sizeHint() const { return QSize(textWidth_, fontMetrics().height()); }

void CBrvStatic::describeLayout(LayoutItem& item) const {
    item.kind = "static";
    item.elides = !noEllipsis;
    const QFontMetrics fm = fontMetrics();
    QRect drawn;
    if (noEllipsis) {
        // A word longer than the width is not broken: it runs past the edge and is cut there.
        drawn = fm.boundingRect(QRect(0, 0, std::max(1, width()), 100000), int(alignment_ | Qt::AlignTop) | Qt::TextWordWrap,
                                text_);
        // The 100000 passed above leaves the height open, so the wrapped text shows how high it
        // really gets. right() is the last pixel inside, hence the strict comparison.
        item.textFits = drawn.height() <= height() && drawn.left() >= 0 && drawn.right() < width();
    } else {
        // A cut text counts as not fitting even when its tooltip holds the whole; `elided` and
        // `toolTipHasText` report those facts separately.
        item.textFits = text_.isEmpty() || (textWidth_ <= width() && fm.height() <= height());
        item.elided = textWidth_ > width();
        drawn = fm.boundingRect(rect(), int(alignment_ | Qt::AlignVCenter) | Qt::TextSingleLine, shownText());
    }
    if (!text_.isEmpty()) item.textRect = toUiRect(drawn.intersected(rect()));
    item.toolTipHasText = hasToolTip() && toolTipText() == text_;
}

void CBrvStatic::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!transparent) p.fillRect(rect(), backgroundColor);
    p.setFont(font());
    p.setPen(textColor);  // statics keep their text colour when disabled
    if (noEllipsis)
        p.drawText(rect(), int(alignment_ | Qt::AlignTop) | Qt::TextWordWrap, text_);
    else
        p.drawText(rect(), int(alignment_ | Qt::AlignVCenter) | Qt::TextSingleLine, shownText());
}

void CBrvStatic::mousePressEvent(QMouseEvent* e) { e->ignore(); }

void CBrvStatic::mouseDoubleClickEvent(QMouseEvent* e) { e->ignore(); }
