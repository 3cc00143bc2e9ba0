#pragma once
// A one-line edit field drawn in its colour set. The face is ours: background and sunken frame,
// the text clipped to the formatting rectangle, the selection shown only while the field has the
// focus, and the caret. Editing keys, the clipboard and undo are QLineEdit's; the field keeps its
// own horizontal scroll position, and mouse positions are mapped through it.
#include <QBasicTimer>
#include <QLineEdit>

#include "ui/qt/BrvControlBase.h"

class CBrvEdit : public QLineEdit, public CBrvControlBase {
    Q_OBJECT
public:
    explicit CBrvEdit(QWidget* parent = nullptr);

    // Where the text is laid out: the client area (inside the two-pixel border) less one pixel
    // on each side.
    QRect formattingRect() const;
    // The x of the left edge of character `index` as drawn now.
    int xOfCharacter(int index) const;
    // The character position nearest to x.
    int positionAt(int x) const;
    int scrollOffset() const { return hscroll_; }

    // As a window text is set: the caret goes to the start, nothing is scrolled.
    void setControlText(const QString& text) override;
    QString controlText() const override { return text(); }
    void describeLayout(LayoutItem& item) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void keepCursorVisible();
    void restartCaret();

    int hscroll_ = 0;
    int anchor_ = 0;
    bool dragging_ = false;
    bool caretOn_ = false;
    QBasicTimer blink_;
};
