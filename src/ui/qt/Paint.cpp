/*
 * Draws frames, focus rectangles, captions and the title band with the painter the caller passes
 * in. The functions that change the pen or render hints save the painter first and restore it
 * after, so the caller's settings survive. captionWidth() and drawMnemonicText() both go through
 * parseMnemonic(), so the width measured is that of the text drawn, provided both use the same
 * font.
 */
#include "ui/qt/Paint.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/core/Mnemonic.h"
#include "ui/qt/QtText.h"
#include "ui/qt/Skins.h"

namespace ui::qt {

void draw3dFrame(QPainter& p, const QRect& r, const QColor& light, const QColor& dark) {
    if (r.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    p.fillRect(QRect(l, t, r.width(), 1), light);
    p.fillRect(QRect(l, t, 1, r.height()), light);
    // The dark edges come last and so take the top-right and bottom-left corners.
    p.fillRect(QRect(l, b, r.width(), 1), dark);
    p.fillRect(QRect(rt, t, 1, r.height()), dark);
    p.restore();
}

void drawFocusRect(QPainter& p, const QRect& r, const QColor& color) {
    if (r.width() < 1 || r.height() < 1) return;
    p.save();
    p.setPen(QPen(color, 1));
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int x = r.left(); x <= r.right(); ++x) {
        // Counted from the left edge, not from x itself, so the dots start at the corner wherever
        // the rectangle lies: a width of 5 gets offsets 0, 2 and 4.
        if ((x - r.left()) % 2 == 0) {
            p.drawPoint(x, r.top());
            p.drawPoint(x, r.bottom());
        }
    }
    for (int y = r.top(); y <= r.bottom(); ++y) {
        if ((y - r.top()) % 2 == 0) {
            p.drawPoint(r.left(), y);
            p.drawPoint(r.right(), y);
        }
    }
    p.restore();
}

QString mnemonicDisplay(const QString& caption) { return qs(parseMnemonic(u16(caption)).display); }

int captionWidth(const QFont& font, const QString& caption) {
    const QString shown = mnemonicDisplay(caption);
    return shown.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(shown);
}

void drawMnemonicText(QPainter& p, const QRect& r, int flags, const QString& caption, const QColor& color) {
    const Mnemonic m = parseMnemonic(u16(caption));
    const QString shown = qs(m.display);
    p.save();
    p.setPen(color);
    QRect used;
    p.drawText(r, flags, shown, &used);
    // The position is measured along one line, so text drawn without the single-line flag gets no
    // underline.
    if (m.underline >= 0 && (flags & Qt::TextSingleLine)) {
        // Underline the marked character where drawText put it.
        const QFontMetrics fm(p.font());
        // For "E&xit" the shown text is "Exit" and the index 1: the line starts after the width of
        // "E" and is as wide as "x".
        const int x = used.left() + fm.horizontalAdvance(shown.left(m.underline));
        const int w = fm.horizontalAdvance(shown.mid(m.underline, 1));
        const int y = used.top() + fm.ascent() + fm.underlinePos();
        p.fillRect(QRect(x, y, w, std::max(1, fm.lineWidth())), color);
    }
    p.restore();
}

void drawTitleBand(QPainter& p, const QRect& r) {
    const QImage band = loadSkin(SkinKind::Bitmap, 173);
    if (!band.isNull()) p.drawImage(r, band);
}

} // namespace ui::qt
