/*
 * Paints the background that the run windows share and makes their fonts, keeping no state between
 * calls.
 */
#include "client/windows/RunWindowLook.h"

#include <QPainter>

#include "ui/qt/Colors.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/KavoBaseDlg.h"
#include "ui/qt/Paint.h"

using namespace ui::qt;

void paintRunWindow(CKavoBaseDlg& dialog, const QColor& bandColor) {
    QPainter p(&dialog);
    const int top = dialog.headerHeight();
    const QRect band(0, top, dialog.width(), dialog.metrics().UI_TITLE_BAND_HEIGHT);
    // QRect::bottom() is the last row inside the band, hence the + 1: a band from row 30 that is
    // 40 high has bottom 69, so the fill starts at row 70.
    p.fillRect(QRect(0, band.bottom() + 1, dialog.width(), dialog.height() - band.bottom() - 1), kDarkBackground);
    if (bandColor.isValid()) {
        p.fillRect(band, bandColor);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        drawTitleBand(p, band);
    }
}

QFont runWindowFont(int height, int weight) {
    QFont f(QString::fromLatin1(kFaceName));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return fontOfCellHeight(f, height);
}
