/*
 * Runs a check box on its own input state instead of QAbstractButton's. Mouse, Space and mnemonic
 * events go to input_, and the result of each completed gesture passes through apply, which
 * repaints and posts clicked. relayout works out parts_ from the size, caption, font and dpi;
 * painting, hit testing and describeLayout all read it, so it has to run again whenever one of
 * those changes.
 */
#include "ui/qt/BrvCheckBox.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/qt/Fonts.h"
#include "ui/qt/Paint.h"

using namespace ui::qt;

CBrvCheckBox::CBrvCheckBox(QWidget* parent) : QAbstractButton(parent), CBrvControlBase(this, 1) {
    swapEdges();  // a sunken square
    setFocusPolicy(Qt::StrongFocus);
    relayout();
}

// Measuring and painting both use this font and not the widget's own font(), so the lines counted
// in relayout match those drawn.
QFont CBrvCheckBox::textFont() const { return dialogFont(dpi()); }

// Emits no clicked, so the owner can set the state without hearing its own change back.
void CBrvCheckBox::setCheck(int check) {
    input_.setCheck(check);
    update();
}

void CBrvCheckBox::setControlText(const QString& t) {
    setText(t);
    relayout();
    update();
}

void CBrvCheckBox::relayout() {
    const QFont f = textFont();
    const QFontMetrics fm(f);
    const int textWidth = captionWidth(f, text());
    const ControlMetrics m = controlMetrics();
    // At least one pixel, so that a control narrower than its square still gives a valid width to
    // wrap in.
    const int available = std::max(1, width() - m.UI_CHECK_BOX_SIZE - m.UI_CHECK_TEXT_GAP);
    int lines = 1;
    if (textWidth > available) {
        const int wrapped =
            fm.boundingRect(QRect(0, 0, available, 100000), Qt::TextWordWrap, mnemonicDisplay(text())).height();
        const int spacing = std::max(1, fm.lineSpacing());
        // Rounds up to whole lines: a height of 33 with a spacing of 16 gives 3.
        lines = std::max(1, (wrapped + spacing - 1) / spacing);
    }
    parts_ = layoutCheckBox(toUiRect(rect()), textWidth, fm.lineSpacing(), lines, m, dpi());
}

void CBrvCheckBox::describeLayout(LayoutItem& item) const {
    item.kind = "check box";
    const QFontMetrics fm(textFont());
    const int needed = parts_.singleLine ? fm.height()
                                         : fm.boundingRect(QRect(0, 0, std::max(1, parts_.text.width()), 100000),
                                                           Qt::TextWordWrap, mnemonicDisplay(text()))
                                               .height();
    // A wrapped caption must also start inside the control, not just be short enough.
    item.textFits = needed <= height() && (parts_.singleLine || parts_.text.top >= 0);
    UiRect ink = parts_.square;
    // An empty caption is left out, since its rectangle would stretch the ink beyond the square.
    if (!text().isEmpty()) {
        item.textRect = parts_.text.intersected(toUiRect(rect()));
        ink = {std::min(ink.left, item.textRect.left), std::min(ink.top, item.textRect.top),
               std::max(ink.right, item.textRect.right), std::max(ink.bottom, item.textRect.bottom)};
    }
    item.inkRect = ink.intersected(toUiRect(rect()));
}

void CBrvCheckBox::resizeEvent(QResizeEvent* e) {
    QAbstractButton::resizeEvent(e);
    relayout();
}

bool CBrvCheckBox::event(QEvent* e) {
    // Returning here keeps QAbstractButton from answering the shortcut with a click of its own,
    // which would notify twice.
    if (e->type() == QEvent::Shortcut) {  // the mnemonic toggles as a click would
        apply(input_.toggle(hasFocus()));
        return true;
    }
    if (e->type() == QEvent::FontChange) relayout();
    return QAbstractButton::event(e);
}

// None means the gesture changed nothing, so no click is sent. RepaintSquare redraws just the
// square; the other result also takes the focus, which needs a full repaint for the focus
// rectangle. The posted call reads the state when it runs, not when it was queued, and Qt drops it
// if the check box is destroyed first.
void CBrvCheckBox::apply(CheckBoxInput::Toggle toggle) {
    if (toggle == CheckBoxInput::Toggle::None) return;
    if (toggle == CheckBoxInput::Toggle::RepaintSquare) {
        update(toQRect(parts_.square));
    } else {
        setFocus(Qt::OtherFocusReason);
        update();
    }
    // Posted, as the click notice reaches the dialog after the input is done.
    QMetaObject::invokeMethod(this, [this] { emit clicked(input_.check() != 0); }, Qt::QueuedConnection);
}

void CBrvCheckBox::mousePressEvent(QMouseEvent* e) {
    // Other buttons are ignored, which lets Qt offer the event to the parent.
    if (e->button() != Qt::LeftButton) return e->ignore();
    const QPoint p = e->position().toPoint();
    input_.onMouseDown({p.x(), p.y()}, parts_.click);
    e->accept();
}

void CBrvCheckBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return e->ignore();
    apply(input_.onMouseUp(hasFocus()));
    e->accept();
}

// Qt sends a double click in place of the second press. Treating it as a press lets two quick
// clicks toggle twice.
void CBrvCheckBox::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

// Swallowed, so that QAbstractButton does not change its own pressed state while the mouse is
// dragged.
void CBrvCheckBox::mouseMoveEvent(QMouseEvent* e) { e->accept(); }

void CBrvCheckBox::keyPressEvent(QKeyEvent* e) {
    // Holding Space makes repeated presses and releases; skipping them here and in keyReleaseEvent
    // leaves one toggle for each real stroke. Other keys go straight to QWidget, past the button's
    // own key handling.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        input_.onSpaceDown();
        return e->accept();
    }
    QWidget::keyPressEvent(e);
}

void CBrvCheckBox::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        apply(input_.onSpaceUp(hasFocus()));
        return e->accept();
    }
    QWidget::keyReleaseEvent(e);
}

void CBrvCheckBox::focusInEvent(QFocusEvent* e) {
    QAbstractButton::focusInEvent(e);
    update();
}

void CBrvCheckBox::focusOutEvent(QFocusEvent* e) {
    QAbstractButton::focusOutEvent(e);
    update();
}

void CBrvCheckBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool disabled = !isEnabled();
    p.fillRect(rect(), backgroundColor);
    const QRect square = toQRect(parts_.square);
    draw3dFrame(p, square, lightEdge, darkEdge);
    // Inset by two pixels to leave the frame visible.
    p.fillRect(square.adjusted(2, 2, -2, -2), disabled ? disabledSquareFill : squareFill);
    // The mark scales with the square. For a 20 pixel square at the origin it runs from (4.4,
    // 10.4) down to (8.4, 15) and up to (16, 5).
    if (input_.check() == 1) {
        // Two joined strokes: down to the right, then up to the right.
        const double l = square.left() + square.width() * 0.22, r = square.left() + square.width() * 0.80;
        const double m = square.left() + square.width() * 0.42;
        const double top = square.top() + square.height() * 0.25, mid = square.top() + square.height() * 0.52;
        const double bottom = square.top() + square.height() * 0.75;
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(30, 30, 30), std::max(1, sx(2)), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        const QPointF stroke[] = {{l, mid}, {m, bottom}, {r, top}};
        p.drawPolyline(stroke, 3);
        p.restore();
    }
    const QColor color = disabled ? disabledTextColor : textColor;
    p.setFont(textFont());
    // One line is centred in its rectangle, while wrapped text starts at the top of the rectangle
    // that relayout placed for it.
    const int flags = parts_.singleLine ? (Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine)
                                        : (Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
    drawMnemonicText(p, toQRect(parts_.text), flags, text(), color);
    if (hasFocus()) drawFocusRect(p, toQRect(parts_.focus), color);
}
