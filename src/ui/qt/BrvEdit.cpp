/*
 * Draws the text, selection and caret of a QLineEdit from the state the base class keeps. hscroll_
 * is how many pixels the text is shifted left; xOfCharacter and positionAt both apply it, so
 * drawing and mouse hits share one mapping. A change of text or cursor first corrects the scroll,
 * then restarts the caret, then repaints. Left-button presses and drags are handled here, with
 * anchor_ as the fixed end of the selection they make.
 */
#include "ui/qt/BrvEdit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "ui/qt/Paint.h"

using namespace ui::qt;

CBrvEdit::CBrvEdit(QWidget* parent) : QLineEdit(parent), CBrvControlBase(this, 1) {
    swapEdges();
    setFrame(false);
    setFocusPolicy(Qt::StrongFocus);
    auto changed = [this] {
        keepCursorVisible();
        restartCaret();
        update();
    };
    connect(this, &QLineEdit::textChanged, this, changed);
    connect(this, &QLineEdit::cursorPositionChanged, this, changed);
    connect(this, &QLineEdit::selectionChanged, this, [this] { update(); });
}

// setText leaves the cursor at the end, and the change handler may scroll there. Moving the cursor
// to 0 and clearing hscroll_ afterwards undoes that, so the order matters.
void CBrvEdit::setControlText(const QString& t) {
    setText(t);
    setCursorPosition(0);
    hscroll_ = 0;
    update();
}

// A field of 100 by 20 gives x 3, y 2 and a size of 94 by 16.
QRect CBrvEdit::formattingRect() const { return rect().adjusted(3, 2, -3, -2); }

int CBrvEdit::xOfCharacter(int index) const {
    const QString shown = displayText();
    // displayText() is what is seen, such as the mask characters of a password field. The prefix
    // is measured as a whole, so kerning between characters counts.
    return formattingRect().left() - hscroll_ + fontMetrics().horizontalAdvance(shown.left(index));
}

int CBrvEdit::positionAt(int x) const {
    const QString shown = displayText();
    const QFontMetrics fm = fontMetrics();
    int best = 0, bestDistance = std::abs(x - xOfCharacter(0));
    int left = formattingRect().left() - hscroll_;
    for (int i = 1; i <= shown.size(); ++i) {
        const int edge = left + fm.horizontalAdvance(shown.left(i));
        const int d = std::abs(x - edge);
        // With edges at 3, 11 and 19, x = 8 is 5, 3 and 11 away and gives position 1. On a tie, as
        // at x = 7, the strict comparison keeps the lower position. An x beyond either end gives
        // the first or last position.
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void CBrvEdit::keepCursorVisible() {
    const QFontMetrics fm = fontMetrics();
    const QString shown = displayText();
    // One pixel is held back for the caret, so it still shows behind the last character.
    const int width = std::max(1, formattingRect().width() - 1);
    const int textWidth = fm.horizontalAdvance(shown);
    const int cursorX = fm.horizontalAdvance(shown.left(cursorPosition()));
    // With 100 pixels of room and a text of 250, a cursor at 180 scrolls to 80, and going back to
    // 50 then scrolls to 50. The final clamp keeps the scroll between 0 and 150 and closes the gap
    // when text is deleted or the field grows.
    if (cursorX - hscroll_ > width) hscroll_ = cursorX - width;
    if (cursorX - hscroll_ < 0) hscroll_ = cursorX;
    hscroll_ = std::clamp(hscroll_, 0, std::max(0, textWidth - width));
}

void CBrvEdit::restartCaret() {
    caretOn_ = hasFocus();
    // The flash time is a whole on-and-off cycle, so 1000 ms toggles the caret every 500 ms. Zero
    // or less means no blinking: the caret stays lit while the field has the focus.
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        blink_.start(flash / 2, this);
    else
        blink_.stop();
}

void CBrvEdit::timerEvent(QTimerEvent* e) {
    // QLineEdit runs timers of its own on this object, and they must still reach it.
    if (e->timerId() != blink_.timerId()) return QLineEdit::timerEvent(e);
    caretOn_ = !caretOn_;
    update();
}

void CBrvEdit::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    keepCursorVisible();
}

void CBrvEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    restartCaret();
    update();
}

void CBrvEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    restartCaret();
    update();
}

void CBrvEdit::describeLayout(LayoutItem& item) const {
    item.kind = "edit";
    // A font up to two pixels taller than the formatting rectangle is accepted: a field 20 high
    // has 16 there and takes a font of 18.
    item.textFits = fontMetrics().height() <= formattingRect().height() + 2;  // it scrolls sideways
}

void CBrvEdit::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QLineEdit::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    const int pos = positionAt(static_cast<int>(e->position().x()));
    if (e->modifiers() & Qt::ShiftModifier) {
        // The length may be negative: anchor 5 and position 2 give -3, which selects to the left
        // and leaves the cursor at 2.
        setSelection(anchor_, pos - anchor_);
    } else {
        deselect();
        setCursorPosition(pos);
        anchor_ = pos;
    }
    dragging_ = true;
    e->accept();
}

void CBrvEdit::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return e->ignore();
    setSelection(anchor_, positionAt(static_cast<int>(e->position().x())) - anchor_);
    e->accept();
}

void CBrvEdit::mouseReleaseEvent(QMouseEvent* e) {
    dragging_ = false;
    e->accept();
}

void CBrvEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return e->ignore();
    setCursorPosition(positionAt(static_cast<int>(e->position().x())));
    cursorWordBackward(false);
    // Dragging or a later Shift+click then extends from the start of the selection made here.
    anchor_ = cursorPosition();
    cursorWordForward(true);
    e->accept();
}

void CBrvEdit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool disabled = !isEnabled();
    p.fillRect(rect(), disabled ? disabledBackgroundColor : backgroundColor);
    draw3dFrame(p, rect(), lightEdge, darkEdge);
    const QString shown = displayText();
    const QRect format = formattingRect();
    const QFontMetrics fm = fontMetrics();
    const int extra = controlMetrics().UI_EDIT_CLIP_EXTRA;
    // Set after the background and frame, which it would otherwise cut off.
    p.setClipRect(format.adjusted(0, 0, extra, 0));
    p.setFont(font());
    const int top = format.top() + (format.height() - fm.height()) / 2;
    const int lineFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    // Draws characters `from` up to `to` in one colour, starting where xOfCharacter puts them so
    // that neighbouring runs join. A selection of 2 to 5 in eight characters is drawn as 0-2, 2-5
    // and 5-8; empty runs are skipped.
    auto run = [&](int from, int to, const QColor& color) {
        if (to <= from) return;
        const int x = xOfCharacter(from);
        p.setPen(color);
        p.drawText(QRect(x, top, fm.horizontalAdvance(shown.mid(from, to - from)) + 1, fm.height()), lineFlags,
                   shown.mid(from, to - from));
    };
    if (!shown.isEmpty()) {
        if (hasFocus() && hasSelectedText()) {
            const int s = selectionStart(), e = s + static_cast<int>(selectedText().size());
            const QPalette& pal = palette();
            run(0, s, textColor);
            const QRect sel(xOfCharacter(s), top, xOfCharacter(e) - xOfCharacter(s), fm.height());
            // Filled before the selected run is drawn, or it would cover that text.
            p.fillRect(sel, pal.color(QPalette::Active, QPalette::Highlight));
            run(s, e, pal.color(QPalette::Active, QPalette::HighlightedText));
            run(e, static_cast<int>(shown.size()), textColor);
        } else {
            run(0, static_cast<int>(shown.size()), disabled ? disabledTextColor : textColor);
        }
    }
    if (hasFocus() && caretOn_ && !isReadOnly()) {
        const int x = xOfCharacter(cursorPosition());
        p.fillRect(QRect(x, top, 1, fm.height()), textColor);
    }
}
