#pragma once
// Drawing pieces shared by the controls and windows: frames, focus rectangles, mnemonic captions,
// the title band, and the conversion between our rectangles and Qt's.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include "ui/core/UiRect.h"

class QPainter;

namespace ui::qt {

inline QRect toQRect(const UiRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }
inline UiRect toUiRect(const QRect& r) { return UiRect::fromSize(r.x(), r.y(), r.width(), r.height()); }

// One-pixel frame: `light` along the top and left, `dark` along the bottom and right.
void draw3dFrame(QPainter& p, const QRect& r, const QColor& light, const QColor& dark);
// A dotted rectangle, every other pixel, as focus rectangles are drawn.
void drawFocusRect(QPainter& p, const QRect& r, const QColor& color);
// The caption without its "&" marks, the marked character underlined; `flags` as for
// QPainter::drawText (alignment, Qt::TextSingleLine, Qt::TextWordWrap).
void drawMnemonicText(QPainter& p, const QRect& r, int flags, const QString& caption, const QColor& color);
// The caption as shown: "&" marks removed, "&&" as one "&".
QString mnemonicDisplay(const QString& caption);
// The width of a caption as shown, in the font.
int captionWidth(const QFont& font, const QString& caption);
// The title band's image (bitmap 173) stretched over `r`; nothing when it is missing.
void drawTitleBand(QPainter& p, const QRect& r);

} // namespace ui::qt
