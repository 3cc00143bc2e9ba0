#pragma once
// The text of a message box: plain, in the dark static's colours, wrapped at word boundaries
// and, where one word (a long path, say) is wider than the control, inside that word too, so
// that no part of it is ever cut off.
#include <QString>

#include "ui/qt/KavoCtrlStatic.h"

class CMessageText : public CKavoCtrlStatic {
    Q_OBJECT
public:
    explicit CMessageText(QWidget* parent = nullptr);

    // The size the text takes in `font` when its lines may be at most `maxWidth` pixels wide.
    static QSize measure(const QFont& font, const QString& text, int maxWidth);

    void describeLayout(LayoutItem& item) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
