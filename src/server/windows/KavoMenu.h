#pragma once
// The notification menu, painted by us: white text on RGB(50, 50, 50); the item under the mouse
// on RGB(128, 0, 0) inside a grey raised frame (100 and 150); room for an 18-pixel icon
// (scaled) before each text.
#include <QMenu>

class CKavoMenu : public QMenu {
    Q_OBJECT
public:
    // iconSize: the icon room in pixels (18 at 96 dpi).
    explicit CKavoMenu(int iconSize, QWidget* parent = nullptr);

    // Where an item's text goes in its row: after the icon room.
    QRect textRect(const QRect& row) const { return row.adjusted(iconSize_ + 6, 0, 0, 0); }

    static const QColor kBackground;
    static const QColor kHighlight;
    static const QColor kFrameLight;
    static const QColor kFrameDark;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int iconSize_;
};
