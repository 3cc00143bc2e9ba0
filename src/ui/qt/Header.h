#pragma once
// The skinned band at the top of a dialog. Linux windows have no area of ours above the client
// area, so the band is the top of the client area and the dialog grows by its height. The
// band's context menu holds the items that the title bar's menu held; the dialog opens it from
// the keyboard and from the title band below the strip as well (WindowMenuKeys.h).
#include <utility>
#include <vector>

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "ui/core/DpiState.h"

class CHeader : public QWidget {
    Q_OBJECT
public:
    explicit CHeader(QWidget* owner);

    // Loads both bitmaps and sizes the band; false when either is missing. The owner sets the
    // ids and the scale before.
    bool initialize(const _DPI_STATE& dpi);
    int rightWidth() const { return rightWidth_; }
    int bandHeight() const { return height_; }
    // Spans the owner's width at its top.
    void place();

    // The menu's items: command id and text. No items: no menu.
    void setMenuItems(std::vector<std::pair<int, QString>> items) { items_ = std::move(items); }
    bool hasMenu() const { return !items_.empty(); }
    // Opens the menu at a point of the band (it may lie below the band); nothing while it is
    // open already.
    void showMenu(const QPoint& at);
    bool menuOpen() const { return menu_ && menu_->isVisible(); }

    int stretchedId = 130;
    int rightEndId = 131;
    double skinScale = 2.0;

signals:
    void menuCommand(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QImage stretched_, rightEnd_;
    int rightWidth_ = 0;
    int height_ = 0;
    std::vector<std::pair<int, QString>> items_;
    QPointer<QMenu> menu_;
};
