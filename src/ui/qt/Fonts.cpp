/*
 * Builds fonts sized in pixels from a DPI state, searching for the size where a cell height is
 * given.
 */
#include "ui/qt/Fonts.h"

#include <QFontMetrics>

namespace ui::qt {

QFont dialogFont(const _DPI_STATE& dpi) {
    QFont f(QString::fromLatin1(kFaceName));
    f.setPixelSize(std::max(1, scaleX(dpi, 11)));
    f.setWeight(QFont::Normal);
    return f;
}

QFont fontOfCellHeight(const QFont& base, int cellHeight) {
    QFont f(base);
    int px = std::max(1, cellHeight);
    // A cell is usually taller than the pixel size, so the search steps down from cellHeight,
    // ending at 1 pixel even if that is too tall.
    for (;;) {
        f.setPixelSize(px);
        if (px <= 1 || QFontMetrics(f).height() <= cellHeight) return f;
        --px;
    }
}

QFont comboFont(const _DPI_STATE& dpi) {
    QFont f(QString::fromLatin1(kFaceName));
    f.setWeight(QFont::Normal);
    return fontOfCellHeight(f, scaleX(dpi, 16));
}

} // namespace ui::qt
