/*
 * Loads one picture when built and paints it in the rectangle that imageRect() works out from the
 * present size and screen scale. A failed load leaves loaded_ at 0, and the control then paints
 * nothing.
 */
#include "ui/qt/KavoPicCtrl.h"

#include <QPainter>

#include "ui/core/DpiState.h"
#include "ui/qt/Skins.h"

using namespace ui::qt;

CKavoPicCtrl::CKavoPicCtrl(int resourceId, bool stretch, const QString& resourceType, QWidget* parent)
    : QWidget(parent), resourceId_(resourceId), resourceType_(resourceType), stretch_(stretch) {
    loaded_ = loadImage(resourceId_, resourceType_, image_);
}

CKavoPicCtrl::CKavoPicCtrl(int resourceId, const QString& resourceType, QWidget* parent)
    : CKavoPicCtrl(resourceId, true, resourceType, parent) {}

int CKavoPicCtrl::loadImage(int resourceId, const QString& resourceType, QImage& image) {
    // "PNG" in any letter case picks the PNG images; every other type is looked up as a bitmap.
    const SkinKind kind = resourceType.compare(QLatin1String("PNG"), Qt::CaseInsensitive) == 0 ? SkinKind::Png : SkinKind::Bitmap;
    QImage loaded = loadSkin(kind, resourceId);
    // On failure the caller's image is left untouched.
    if (loaded.isNull()) return 0;
    image = std::move(loaded);
    return 1;
}

QRect CKavoPicCtrl::imageRect() const {
    // A control of 200 by 50 gives 50 by 50, one of 40 by 50 is filled whole.
    if (stretch_) return QRect(0, 0, height() < width() ? height() : width(), height());
    // Drawn at twice the design size: natural size is half of it, scaled to the screen.
    return QRect(0, 0, scaleX(*dpi_, image_.width() / 2), scaleY(*dpi_, image_.height() / 2));
}

void CKavoPicCtrl::paintEvent(QPaintEvent*) {
    if (!loaded_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(imageRect(), image_);
}
