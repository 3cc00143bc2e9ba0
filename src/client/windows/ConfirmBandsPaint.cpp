/*
 * Fills a conflict question's background in three bands, which confirmBands() works out anew on
 * each paint from the dialog's current size and vertical DPI.
 */
#include "client/windows/ConfirmBandsPaint.h"

#include <QPainter>
#include <QWidget>

#include "client/core/ConfirmBands.h"
#include "ui/core/DpiState.h"
#include "ui/qt/Colors.h"

void paintConfirmBands(QWidget& dialog, const _DPI_STATE& dpi) {
    const ConfirmBands b = confirmBands(UiRect{0, 0, dialog.width(), dialog.height()}, dpi.dpiY);
    auto rect = [](const UiRect& r) { return QRect(r.left, r.top, r.width(), r.height()); };
    QPainter p(&dialog);
    p.fillRect(rect(b.header), Qt::black);
    p.fillRect(rect(b.middle), ui::qt::kDarkBackground);
    p.fillRect(rect(b.footer), Qt::black);
}
