/*
 * Paints a band across its parent's top from two bitmaps, one stretched and one at the right end,
 * and opens a popup menu whose choices go out as command ids. Nothing is painted until
 * initialize() has succeeded, and place() has to be called again when the parent's width changes.
 */
#include "ui/qt/Header.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

#include "ui/core/ControlGeometry.h"
#include "ui/qt/Skins.h"

using namespace ui::qt;

CHeader::CHeader(QWidget* owner) : QWidget(owner) { setFocusPolicy(Qt::NoFocus); }

bool CHeader::initialize(const _DPI_STATE& dpi) {
    // Both are loaded into locals first, so a failure leaves the former bitmaps and sizes in
    // place.
    QImage s = loadSkin(SkinKind::Bitmap, stretchedId), r = loadSkin(SkinKind::Bitmap, rightEndId);
    if (s.isNull() || r.isNull()) return false;
    stretched_ = std::move(s);
    rightEnd_ = std::move(r);
    const HeaderSize size = headerSize(rightEnd_.width(), rightEnd_.height(), skinScale, dpi);
    rightWidth_ = size.rightWidth;
    height_ = size.height;
    place();
    return true;
}

void CHeader::place() {
    if (parentWidget()) setGeometry(0, 0, parentWidget()->width(), height_);
}

void CHeader::paintEvent(QPaintEvent*) {
    if (stretched_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const int w = width();
    const int r = std::min(rightWidth_, w);
    p.drawImage(QRect(0, 0, w - r, height_), stretched_);
    p.drawImage(QRect(w - r, 0, r, height_), rightEnd_);
}

void CHeader::contextMenuEvent(QContextMenuEvent* e) {
    showMenu(e->pos());
    e->accept();
}

void CHeader::showMenu(const QPoint& at) {
    if (items_.empty() || menuOpen()) return;
    auto* menu = new QMenu(this);
    menu_ = menu;
    // The menu deletes itself once closed; menu_ is a QPointer and turns null then, so menuOpen()
    // can still be asked.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& [id, text] : items_) {
        QAction* a = menu->addAction(text);
        connect(a, &QAction::triggered, this, [this, id = id] { emit menuCommand(id); });
    }
    menu->popup(mapToGlobal(at));
}
