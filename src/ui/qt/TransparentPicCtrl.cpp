/*
 * Shows one square pixmap on a translucent widget. SetIcon has the parent repaint, not just the
 * control, so the background is drawn afresh before paintEvent lays the icon over it.
 */
#include "ui/qt/TransparentPicCtrl.h"

#include <QPainter>

#include "common/log/DebugLog.h"

CTransparentPicCtrl::CTransparentPicCtrl(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

HRESULT CTransparentPicCtrl::initialize(int size) {
    if (size <= 0) return LOG_FAILED(u" (CTransparentPicCtrl::initialize)", E_FAIL);
    size_ = size;
    resize(size, size);
    return S_OK;
}

HRESULT CTransparentPicCtrl::SetIcon(const QPixmap& icon) {
    if (!parentWidget()) return LOG_FAILED(u" (CTransparentPicCtrl::SetIcon)", E_POINTER);
    icon_ = icon;
    parentWidget()->update(geometry());
    return S_OK;
}

void CTransparentPicCtrl::paintEvent(QPaintEvent*) {
    if (icon_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Before initialize the shorter side serves: 40 by 30 gives 30.
    const int s = size_ > 0 ? size_ : std::min(width(), height());
    p.drawPixmap(QRect(0, 0, s, s), icon_);
}
