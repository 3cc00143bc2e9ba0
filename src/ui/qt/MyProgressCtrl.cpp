/*
 * Shows a position as a bar bitmap over a track bitmap: setPos() only stores the value and asks
 * for a repaint, and paintEvent() works out the filled width afresh from the control's current
 * width.
 */
#include "ui/qt/MyProgressCtrl.h"

#include <QPainter>

#include "ui/core/ControlGeometry.h"
#include "ui/qt/Skins.h"

using namespace ui::qt;

CMyProgressCtrl::CMyProgressCtrl(QWidget* parent) : QWidget(parent) {}

HRESULT CMyProgressCtrl::initialize() {
    position_ = 0;
    lower_ = 0;
    upper_ = 10000;
    trackId_ = 175;
    barId_ = 176;
    // The values are already reset when a missing bitmap makes this fail.
    if (loadSkin(SkinKind::Bitmap, trackId_).isNull() || loadSkin(SkinKind::Bitmap, barId_).isNull()) return E_FAIL;
    update();
    return S_OK;
}

void CMyProgressCtrl::setPos(int position) {
    position_ = position;
    update();
}

int CMyProgressCtrl::fillWidth() const { return progressFillWidth(position_, lower_, upper_, width()); }

void CMyProgressCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QImage track = loadSkin(SkinKind::Bitmap, trackId_), bar = loadSkin(SkinKind::Bitmap, barId_);
    if (!track.isNull()) p.drawImage(rect(), track);
    const int x = fillWidth();
    // The whole bar image is scaled into the filled part, not cropped.
    if (!bar.isNull() && x > 0) p.drawImage(QRect(0, 0, x, height()), bar);
}
