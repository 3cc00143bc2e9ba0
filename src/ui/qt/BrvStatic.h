#pragma once
// A static text drawn in its colour set, never with a mnemonic. A text wider than the control
// is cut with an ellipsis (in the middle for a path, keeping its last part; at the end
// otherwise) and gets the whole text as its tooltip; with no-ellipsis set it wraps over lines.
// Clicks go on to the window under it.
#include <QWidget>

#include "platform/error/HResult.h"
#include "ui/qt/BrvControlBase.h"

class CBrvStatic : public QWidget, public CBrvControlBase {
    Q_OBJECT
public:
    explicit CBrvStatic(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // Measures the new text and keeps or drops the tooltip (not for a no-ellipsis static).
    HRESULT clipString(const QString& newText);

    bool transparent = false;
    bool noEllipsis = false;
    bool pathEllipsis = false;
    int textWidth() const { return textWidth_; }
    void setAlignment(Qt::Alignment a);
    // The text as drawn now: cut when it is too wide.
    QString shownText() const;

    void setControlText(const QString& text) override { setText(text); }
    QString controlText() const override { return text_; }
    void describeLayout(LayoutItem& item) const override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString text_;
    int textWidth_ = 0;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

// A path cut in the middle so that it fits `width`, its last part kept whole where it can be.
QString elidePath(const QFontMetrics& fm, const QString& path, int width);
