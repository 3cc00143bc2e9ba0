/*
 * Draws the skin images and the icons in code with QPainter. paintSkin chooses a drawing by the
 * entry's id and paintIcon by name, and both pass on the size they were given. The helpers start
 * from a transparent image and lay shapes over each other, so the order of the calls decides what
 * covers what. Nothing but constant colours is shared between calls, and the same input gives the
 * same picture.
 */
#include "ui/qt/skins/SkinArt.h"

#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace ui::qt::skins {

namespace {

// These three are shared: the red also colours arrow heads, the failed mark and the envelope's
// seal, the deep red the pressed button and the error disc. A change to one shows in several
// skins.
const QColor kRed(170, 30, 30);
const QColor kDeepRed(110, 15, 15);
const QColor kSilver(210, 210, 210);

// A new QImage holds undefined pixels, so the fill is what makes the undrawn parts transparent.
// Premultiplied ARGB is a format QPainter blends into quickly and that keeps soft edges.
QImage blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// The gradient is tied to the rectangle's own top and bottom, so the two colours land exactly on
// its edges wherever it lies in the image.
void vertical(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

// A band: a vertical gradient with a line of its own at the top and at the bottom.
QImage band(int w, int h, QColor top, QColor bottom, QColor topLine, QColor bottomLine) {
    // The lines go on after the gradient, which would cover them otherwise. Each is two pixels
    // high, and an invalid colour, such as a default QColor(), leaves that line out.
    QImage img = blank(w, h);
    QPainter p(&img);
    vertical(p, QRectF(0, 0, w, h), top, bottom);
    if (topLine.isValid()) p.fillRect(QRectF(0, 0, w, 2), topLine);
    if (bottomLine.isValid()) p.fillRect(QRectF(0, h - 2, w, 2), bottomLine);
    return img;
}

// A face for footer buttons: the first and last columns are the border, stretched over the
// button's sides; the columns between are the face.
QImage footerFace(int w, int h, QColor top, QColor bottom, QColor border) {
    QImage img = blank(w, h);
    QPainter p(&img);
    vertical(p, QRectF(0, 0, w, h), top, bottom);
    p.fillRect(QRectF(0, 0, w, 2), border.lighter(130));
    p.fillRect(QRectF(0, h - 2, w, 2), border.darker(130));
    // The sides come after the top and bottom lines so that both outer columns have one colour
    // over their full height; a column with lighter or darker ends would show them when stretched.
    p.fillRect(QRectF(0, 0, 1, h), border);
    p.fillRect(QRectF(w - 1, 0, 1, h), border);
    // A soft gloss over the upper half.
    QLinearGradient gloss(0, 0, 0, h / 2.0);
    // The gradient runs from 0 to half the height but the fill starts at row 2, inside the border.
    // With h = 40 the gloss begins at an alpha of about 63 and reaches 0 at row 20; the last two
    // rows filled below that add nothing.
    gloss.setColorAt(0, QColor(255, 255, 255, 70));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(1, 2, w - 2, h / 2.0), gloss);
    return img;
}

// A triangle whose point is at tip; dir is 1 for pointing right and -1 for left. With tip (50,
// 20), dir 1 and size 10 the back corners are (40, 12.5) and (40, 27.5).
QPainterPath arrowHead(QPointF tip, double dir, double size) {
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(tip.x() - dir * size, tip.y() - size * 0.75);
    path.lineTo(tip.x() - dir * size, tip.y() + size * 0.75);
    path.closeSubpath();
    return path;
}

QImage arrow(int w, int h, bool right, bool left, bool grey) {
    QImage img = blank(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Grey changes only the shaft; a head is red whatever this colour is.
    const QColor c = grey ? QColor(120, 120, 120) : kSilver;
    const double y = h / 2.0, head = h * 0.38, shaft = h * 0.16;
    // The shaft stops where a head's back edge lies, so the two meet without overlap. With h = 50
    // the head is 19 long: a right tip at w - 2 has its back at w - 21, which is x1. A side
    // without a head ends 4 pixels from the edge.
    const double x0 = left ? head + 2 : 4, x1 = right ? w - head - 2 : w - 4;
    p.fillRect(QRectF(x0, y - shaft / 2, x1 - x0, shaft), c);
    p.setPen(Qt::NoPen);
    p.setBrush(right || left ? kRed : c);
    if (right) p.drawPath(arrowHead(QPointF(w - 2, y), 1, head));
    if (left) p.drawPath(arrowHead(QPointF(2, y), -1, head));
    return img;
}

// Two half-circle arrows chasing each other: the sign of keeping things in step.
void syncMark(QPainter& p, const QRectF& r, QColor first, QColor second) {
    p.setRenderHint(QPainter::Antialiasing);
    // The pen width follows the ring, so the sign keeps its proportions at any size. The ring is
    // inset by one pen width, which leaves half a pen between the stroke's outer edge and the
    // rectangle.
    const double pen = r.width() * 0.12;
    const QRectF ring = r.adjusted(pen, pen, -pen, -pen);
    const QColor colors[] = {first, second};
    for (int i = 0; i < 2; ++i) {
        p.setPen(QPen(colors[i], pen, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arcs cover 30 to 170 and 210 to 350 degrees, which leaves two gaps of 40 degrees for the
        // heads.
        const int start = i == 0 ? 30 * 16 : 210 * 16;
        p.drawArc(ring, start, 140 * 16);
        // The angle where the arc ends, in radians: 30 + 140 = 170 and 210 + 140 = 350. It must
        // change together with the start and the span above. The sine is subtracted below because
        // y grows downwards in the image.
        const double a = (i == 0 ? 170.0 : 350.0) * M_PI / 180.0;
        const QPointF end(ring.center().x() + ring.width() / 2 * std::cos(a), ring.center().y() - ring.height() / 2 * std::sin(a));
        const double s = pen * 1.3;
        const QPointF dir(-std::sin(a), -std::cos(a));  // along the arc, anticlockwise
        const QPointF side(std::cos(a), -std::sin(a));
        QPainterPath head;
        // The head's base is centred on the arc's end and its tip lies ahead along the tangent.
        // For a rectangle 100 wide the pen is 12 and s is 15.6, so the head is about 18.7 long and
        // fits the gap of roughly 26.5 along the ring.
        head.moveTo(end + dir * s * 1.2);
        head.lineTo(end + side * s);
        head.lineTo(end - side * s);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colors[i]);
        p.drawPath(head);
    }
}

// The kind is the table id itself, and pairs such as 275 and 279 share one drawing. The image is
// square, so a table entry for a mark needs equal width and height, or the build step's size check
// rejects it.
QImage mark(int size, int kind) {
    QImage img = blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(2, 2, size - 4, size - 4);
    const double pen = size / 10.0;
    switch (kind) {
    case 271:  // ticked
    case 272:  // ticked, greyed
    case 273:  // unticked
    {
        // The three boxes share one outline, so switching between them moves nothing on the
        // screen; only the fill and the tick change.
        const bool grey = kind == 272;
        p.setPen(QPen(QColor(100, 100, 100), 2));
        p.setBrush(grey ? QColor(150, 150, 150) : QColor(230, 230, 230));
        p.drawRect(r.adjusted(3, 3, -3, -3));
        if (kind != 273) {
            p.setPen(QPen(grey ? QColor(90, 90, 90) : QColor(30, 30, 30), pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The points are fractions of the size, while the insets of the box are fixed pixels.
            const QPointF tick[] = {{size * 0.28, size * 0.52}, {size * 0.44, size * 0.70}, {size * 0.74, size * 0.32}};
            p.drawPolyline(tick, 3);
        }
        break;
    }
    case 274:  // processing
    case 280: {
        QPainterPath play;
        play.moveTo(size * 0.3, size * 0.2);
        play.lineTo(size * 0.8, size * 0.5);
        play.lineTo(size * 0.3, size * 0.8);
        play.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 160, 40));
        p.drawPath(play);
        break;
    }
    case 275:  // done
    case 279: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 150, 60));
        p.drawEllipse(r);
        p.setPen(QPen(Qt::white, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tick[] = {{size * 0.30, size * 0.52}, {size * 0.44, size * 0.66}, {size * 0.70, size * 0.36}};
        p.drawPolyline(tick, 3);
        break;
    }
    case 276:  // failed
    case 281: {
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(r);
        p.setPen(QPen(Qt::white, pen, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(size * 0.34, size * 0.34), QPointF(size * 0.66, size * 0.66));
        p.drawLine(QPointF(size * 0.66, size * 0.34), QPointF(size * 0.34, size * 0.66));
        break;
    }
    case 277:  // skipped, or cannot be extracted
    case 282: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(130, 130, 130));
        p.drawEllipse(r);
        p.setPen(QPen(Qt::white, pen, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(size * 0.32, size * 0.5), QPointF(size * 0.68, size * 0.5));
        break;
    }
    default:  // 278 waiting
        // Only 278 gets here, since paintSkin passes 271 to 282 and the other ids have cases. At
        // size 40 the ring has a radius of 14 and a pen of 4, so the hands, about 8 and 7 long,
        // end clear of its inner edge at 12.
        p.setPen(QPen(QColor(170, 170, 170), pen));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(pen, pen, -pen, -pen));
        p.drawLine(QPointF(size * 0.5, size * 0.5), QPointF(size * 0.5, size * 0.3));
        p.drawLine(QPointF(size * 0.5, size * 0.5), QPointF(size * 0.66, size * 0.58));
        break;
    }
    return img;
}

// The three slices of the image button in one state; `part` 0 left, 1 middle, 2 right.
QImage buttonSlice(int w, int h, int part, QColor top, QColor bottom, QColor border) {
    QImage img = blank(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The corner radius is in pixels and does not scale with the button. The outer slices below
    // also use it to push their open side out of the image.
    const double radius = 10;
    QPainterPath shape;
    if (part == 1) {
        // The sides lie one pixel outside the image, so the pen, 2 wide and centred on the edge,
        // leaves no upright line at the joints. Top and bottom lie at 1 and h - 1, so their border
        // shows in full.
        shape.addRect(QRectF(-1, 1, w + 2, h - 2));
    } else {
        // An end slice is a longer rounded box cut off by the image's edge. With w = 12 the left
        // body runs from 1 to 33 and its far corners start at 23, out of sight. The right one is
        // its mirror image, from -21 to 11.
        const QRectF body = part == 0 ? QRectF(1, 1, w + radius * 2, h - 2) : QRectF(-radius * 2 - 1, 1, w + radius * 2, h - 2);
        shape.addRoundedRect(body, radius, radius);
    }
    // The gradient spans the full height in each part, so the colours of neighbouring slices match
    // row by row.
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(border, 2));
    p.setBrush(g);
    p.drawPath(shape);
    return img;
}

struct ButtonState {
    QColor top, bottom, border;
};
// Each state owns three ids in a row, one per slice. 289 to 291 match neither test and fall
// through to the normal colours, as would an id from outside the range.
ButtonState buttonState(int id) {
    if (id >= 286 && id <= 288) return {QColor(150, 40, 40), kDeepRed, QColor(60, 10, 10)};       // pressed
    if (id >= 292 && id <= 294) return {QColor(105, 105, 105), QColor(70, 70, 70), QColor(190, 190, 190)};  // hover
    return {QColor(85, 85, 85), QColor(45, 45, 45), QColor(140, 140, 140)};                         // normal
}

// An id without a branch here gives back a fully transparent image of the requested size.
QImage picture(int w, int h, int id) {
    QImage img = blank(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (id == 227 || id == 128) {
        // The centre of the light lies above and to the left of the disc's middle, which makes it
        // look domed. All measures, the pen included, are fractions of the size, so the drawing
        // also holds when the program icons are painted from 16 to 256 pixels.
        QRadialGradient g(QPointF(w * 0.4, h * 0.35), w * 0.7);
        g.setColorAt(0, QColor(90, 90, 90));
        g.setColorAt(1, QColor(25, 25, 25));
        p.setPen(QPen(QColor(140, 140, 140), w / 40.0));
        p.setBrush(g);
        p.drawEllipse(QRectF(w * 0.04, h * 0.04, w * 0.92, h * 0.92));
        syncMark(p, QRectF(w * 0.18, h * 0.18, w * 0.64, h * 0.64), kRed, kSilver);
    } else if (id == 146) {  // two machines joined, the sync sign between them
        for (int i = 0; i < 2; ++i) {
            const double x = i == 0 ? w * 0.05 : w * 0.65;
            p.setPen(QPen(QColor(150, 150, 150), 3));
            p.setBrush(QColor(40, 40, 40));
            p.drawRoundedRect(QRectF(x, h * 0.2, w * 0.3, h * 0.42), 6, 6);
            // fillRect ignores the current pen and brush, so the screen and the foot get no
            // outline and leave the settings for the case untouched.
            p.fillRect(QRectF(x + w * 0.03, h * 0.26, w * 0.24, h * 0.3), QColor(70, 90, 110));
            p.fillRect(QRectF(x + w * 0.1, h * 0.66, w * 0.1, h * 0.1), QColor(120, 120, 120));
        }
        p.setPen(QPen(QColor(150, 150, 150), 3, Qt::DashLine));
        p.drawLine(QPointF(w * 0.35, h * 0.4), QPointF(w * 0.65, h * 0.4));
        // Both sides are taken from the width, so the ring stays a circle in a picture that is not
        // square. It spans 0.41 to 0.59 of the width, inside the space from 0.35 to 0.65 between
        // the machines.
        syncMark(p, QRectF(w * 0.41, h * 0.26, w * 0.18, w * 0.18 * 1.0), kRed, kSilver);
    } else if (id == 150) {  // a shared folder: a folder with a link line under it
        QPainterPath folder;
        folder.addRoundedRect(QRectF(w * 0.1, h * 0.22, w * 0.8, h * 0.5), 6, 6);
        p.setPen(QPen(QColor(120, 90, 30), 2));
        p.setBrush(QColor(220, 170, 70));
        // The tab is drawn before the body, which then hides its lower part: the tab reaches down
        // to 0.30 of the height and the body begins at 0.22.
        p.drawRoundedRect(QRectF(w * 0.1, h * 0.16, w * 0.32, h * 0.14), 4, 4);
        p.drawPath(folder);
        p.setPen(QPen(kSilver, 4));
        p.drawLine(QPointF(w * 0.5, h * 0.72), QPointF(w * 0.5, h * 0.86));
        p.drawLine(QPointF(w * 0.2, h * 0.86), QPointF(w * 0.8, h * 0.86));
        p.setBrush(kRed);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(w * 0.2, h * 0.86), w * 0.06, w * 0.06);
        p.drawEllipse(QPointF(w * 0.8, h * 0.86), w * 0.06, w * 0.06);
    } else if (id == 313) {  // an envelope
        const QRectF body(w * 0.08, h * 0.22, w * 0.84, h * 0.56);
        p.setPen(QPen(QColor(90, 90, 90), 3));
        p.setBrush(QColor(235, 235, 230));
        p.drawRect(body);
        QPainterPath flap;
        flap.moveTo(body.topLeft());
        flap.lineTo(body.center().x(), body.top() + body.height() * 0.55);
        flap.lineTo(body.topRight());
        p.setBrush(Qt::NoBrush);
        // The path is left open, so no second line is drawn along the envelope's top edge. Its
        // lowest point, 0.55 down the body, is also the seal's centre; the two expressions have to
        // stay equal.
        p.drawPath(flap);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(QPointF(body.center().x(), body.top() + body.height() * 0.55), w * 0.06, w * 0.06);
    }
    return img;
}

// The message boxes' icons: a sign on a disc (a triangle for the warning), drawn from paths so
// that no font of the build machine shapes them.
QImage boxIcon(int s, int id) {
    QImage img = blank(s, s);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates are on a grid of 64 units, scaled here: at 96 pixels u is 1.5, and the
    // centre at 32 units lands on pixel 48.
    const double u = s / 64.0;
    const QColor ink = id == 331 ? QColor(40, 30, 10) : Qt::white;
    if (id == 331) {  // warning: an amber triangle
        QPainterPath triangle;
        triangle.moveTo(32 * u, 5 * u);
        triangle.lineTo(60 * u, 57 * u);
        triangle.lineTo(4 * u, 57 * u);
        triangle.closeSubpath();
        QLinearGradient g(0, 5 * u, 0, 57 * u);
        g.setColorAt(0, QColor(250, 205, 80));
        g.setColorAt(1, QColor(220, 150, 30));
        p.setPen(QPen(QColor(120, 80, 10), 2.5 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(g);
        p.drawPath(triangle);
    } else {
        const QColor top = id == 333 ? QColor(215, 60, 55) : id == 330 ? QColor(110, 140, 175) : QColor(80, 135, 200);
        const QColor bottom = id == 333 ? kDeepRed : id == 330 ? QColor(55, 75, 105) : QColor(35, 75, 140);
        QLinearGradient g(0, 4 * u, 0, 60 * u);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.setPen(QPen(bottom.darker(140), 2.5 * u));
        p.setBrush(g);
        // The radius of 27 and half the outline make 28.25 units, which leaves 3.75 free on each
        // side so that the edge is not cut off.
        p.drawEllipse(QPointF(32 * u, 32 * u), 27 * u, 27 * u);
    }
    // Sign and dots share this pen. With round caps a single point becomes a disc 7 units across,
    // and lines reach 3.5 units past their ends, which the gaps between bar and dot allow for.
    p.setPen(QPen(ink, 7 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (id) {
    case 330: {  // a question mark: a hook and a dot
        QPainterPath hook;
        hook.moveTo(22 * u, 25 * u);
        hook.cubicTo(22 * u, 12 * u, 42 * u, 12 * u, 42 * u, 24 * u);
        // The control points on both sides of the joint at (42, 24) lie straight above and below
        // it, so the curves meet without a kink. The hook ends pointing down at 39 units; with its
        // cap it reaches 42.5, and the dot starts at 44.5.
        hook.cubicTo(42 * u, 31 * u, 32 * u, 31 * u, 32 * u, 39 * u);
        p.drawPath(hook);
        p.drawPoint(QPointF(32 * u, 48 * u));
        break;
    }
    case 331:  // an exclamation mark
        p.drawLine(QPointF(32 * u, 23 * u), QPointF(32 * u, 39 * u));
        p.drawPoint(QPointF(32 * u, 49 * u));
        break;
    case 332:  // an "i": a dot over a bar
        p.drawPoint(QPointF(32 * u, 18 * u));
        p.drawLine(QPointF(32 * u, 29 * u), QPointF(32 * u, 46 * u));
        break;
    default:  // 333 error: a cross
        p.drawLine(QPointF(22 * u, 22 * u), QPointF(42 * u, 42 * u));
        p.drawLine(QPointF(42 * u, 22 * u), QPointF(22 * u, 42 * u));
        break;
    }
    return img;
}

// Icons ------------------------------------------------------------------------------------------

void folderShape(QPainter& p, int s, QColor body) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(body.darker(160), s / 32.0));
    p.setBrush(body.darker(115));
    // The tab comes first and in a darker tone, so the front drawn below covers its lower half and
    // seems to stand before it.
    p.drawRoundedRect(QRectF(s * 0.06, s * 0.16, s * 0.38, s * 0.2), s * 0.04, s * 0.04);
    QLinearGradient g(0, s * 0.25, 0, s * 0.88);
    g.setColorAt(0, body.lighter(115));
    g.setColorAt(1, body);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(s * 0.06, s * 0.26, s * 0.88, s * 0.6), s * 0.05, s * 0.05);
}

// Adds the sign for a named folder on top of folderShape. A name without a branch adds nothing and
// leaves a plain folder.
void emblem(QPainter& p, int s, std::string_view name) {
    const QColor ink(90, 60, 10);
    // The signs are placed around this point near the middle of the folder's front. On the grid of
    // 64 it is at about 37 down, and the front spans about 17 to 55, so offsets of up to 12 units
    // stay on it.
    const QPointF c(s * 0.5, s * 0.58);
    const double u = s / 64.0;
    p.setPen(QPen(ink, 3 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (name == "user-home") {
        QPainterPath house;
        house.moveTo(c + QPointF(-12 * u, 0));
        house.lineTo(c + QPointF(0, -11 * u));
        house.lineTo(c + QPointF(12 * u, 0));
        p.drawPath(house);
        p.drawRect(QRectF(c + QPointF(-8 * u, 0), QSizeF(16 * u, 11 * u)));
    } else if (name == "folder-documents") {
        p.setBrush(QColor(250, 250, 245));
        p.drawRect(QRectF(c + QPointF(-9 * u, -12 * u), QSizeF(18 * u, 23 * u)));
        for (int i = 0; i < 3; ++i) p.drawLine(c + QPointF(-5 * u, (-6 + 6 * i) * u), c + QPointF(5 * u, (-6 + 6 * i) * u));
    } else if (name == "folder-templates") {  // a page still to be filled in: dashed
        // Flat caps keep the dashes apart; round ones would lengthen each dash into the gaps. The
        // solid pen is set again for the line on the page.
        p.setPen(QPen(ink, 2.5 * u, Qt::DashLine, Qt::FlatCap));
        p.drawRect(QRectF(c + QPointF(-9 * u, -12 * u), QSizeF(18 * u, 23 * u)));
        p.setPen(QPen(ink, 3 * u, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-4 * u, -5 * u), c + QPointF(4 * u, -5 * u));
    } else if (name == "folder-download") {
        p.drawLine(c + QPointF(0, -12 * u), c + QPointF(0, 8 * u));
        p.drawLine(c + QPointF(-8 * u, 0), c + QPointF(0, 8 * u));
        p.drawLine(c + QPointF(8 * u, 0), c + QPointF(0, 8 * u));
        p.drawLine(c + QPointF(-11 * u, 12 * u), c + QPointF(11 * u, 12 * u));
    } else if (name == "folder-music") {
        p.setBrush(ink);
        p.drawEllipse(c + QPointF(-6 * u, 8 * u), 4 * u, 3.5 * u);
        // The stem stands at -2, the right edge of the note's head: centre -6 plus radius 4.
        p.drawLine(c + QPointF(-2 * u, 8 * u), c + QPointF(-2 * u, -11 * u));
        p.drawLine(c + QPointF(-2 * u, -11 * u), c + QPointF(8 * u, -7 * u));
    } else if (name == "folder-pictures") {
        p.drawRect(QRectF(c + QPointF(-12 * u, -9 * u), QSizeF(24 * u, 19 * u)));
        QPainterPath hill;
        hill.moveTo(c + QPointF(-12 * u, 10 * u));
        hill.lineTo(c + QPointF(-3 * u, -1 * u));
        hill.lineTo(c + QPointF(4 * u, 6 * u));
        hill.lineTo(c + QPointF(8 * u, 2 * u));
        hill.lineTo(c + QPointF(12 * u, 10 * u));
        p.drawPath(hill);
        p.drawEllipse(c + QPointF(6 * u, -4 * u), 2 * u, 2 * u);
    } else if (name == "folder-videos") {
        p.drawRect(QRectF(c + QPointF(-12 * u, -8 * u), QSizeF(24 * u, 17 * u)));
        for (int i = 0; i < 4; ++i) {
            // With the round pen each point is a dot 3 units wide. They lie at -9, -3, 3 and 9,
            // both rows 3 units inside the frame's edges at -8 and 9.
            p.drawPoint(c + QPointF((-9 + 6 * i) * u, -5 * u));
            p.drawPoint(c + QPointF((-9 + 6 * i) * u, 6 * u));
        }
    } else if (name == "folder-publicshare") {
        p.drawEllipse(c + QPointF(-8 * u, 6 * u), 3.5 * u, 3.5 * u);
        p.drawEllipse(c + QPointF(8 * u, 6 * u), 3.5 * u, 3.5 * u);
        p.drawEllipse(c + QPointF(0, -8 * u), 3.5 * u, 3.5 * u);
        // The lines run from rim to rim, not from centre to centre, because the circles are not
        // filled and would show them inside. (-6, 3) is about 3.6 from the centre (-8, 6), just
        // outside the radius of 3.5.
        p.drawLine(c + QPointF(-6 * u, 3 * u), c + QPointF(-2 * u, -5 * u));
        p.drawLine(c + QPointF(6 * u, 3 * u), c + QPointF(2 * u, -5 * u));
    } else if (name == "folder-remote") {  // a globe: the folder lies elsewhere
        const double r = 11 * u;
        p.drawEllipse(c, r, r);
        // The narrow ellipse has the globe's full height and so touches its outline at both poles,
        // like a meridian.
        p.drawEllipse(c, r * 0.45, r);
        p.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
        p.drawLine(c + QPointF(0, -r), c + QPointF(0, r));
    }
}

QImage icon(std::string_view name, int s) {
    QImage img = blank(s, s);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double u = s / 64.0;
    if (name == "drive-harddisk" || name == "drive-removable-media") {
        const bool stick = name == "drive-removable-media";
        const QRectF body = stick ? QRectF(20 * u, 14 * u, 24 * u, 44 * u) : QRectF(6 * u, 20 * u, 52 * u, 28 * u);
        QLinearGradient g(body.topLeft(), body.bottomLeft());
        g.setColorAt(0, QColor(190, 190, 195));
        g.setColorAt(1, QColor(120, 120, 125));
        p.setPen(QPen(QColor(60, 60, 60), 2 * u));
        p.setBrush(g);
        p.drawRoundedRect(body, 4 * u, 4 * u);
        if (stick) {
            p.setBrush(QColor(200, 200, 200));
            // The plug ends at 14 units, exactly where the stick's body begins, and keeps the
            // outline pen set for the body.
            p.drawRect(QRectF(25 * u, 4 * u, 14 * u, 10 * u));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(80, 200, 80));
            p.drawEllipse(QPointF(50 * u, 40 * u), 2.5 * u, 2.5 * u);
            p.setBrush(QColor(70, 70, 70));
            p.drawRect(QRectF(12 * u, 38 * u, 24 * u, 3 * u));
        }
    } else if (name == "media-optical") {
        QRadialGradient g(QPointF(32 * u, 32 * u), 28 * u);
        g.setColorAt(0, QColor(240, 240, 250));
        g.setColorAt(0.6, QColor(170, 190, 220));
        g.setColorAt(1, QColor(200, 170, 220));
        p.setPen(QPen(QColor(90, 90, 110), 2 * u));
        p.setBrush(g);
        p.drawEllipse(QPointF(32 * u, 32 * u), 27 * u, 27 * u);
        p.setBrush(QColor(60, 60, 60));
        // The hub is painted grey, not cut out, so the background does not show through the disc.
        p.drawEllipse(QPointF(32 * u, 32 * u), 6 * u, 6 * u);
    } else if (name == "user-desktop") {
        p.setPen(QPen(QColor(60, 60, 60), 2 * u));
        p.setBrush(QColor(45, 45, 50));
        p.drawRoundedRect(QRectF(6 * u, 10 * u, 52 * u, 36 * u), 3 * u, 3 * u);
        QLinearGradient g(0, 14 * u, 0, 42 * u);
        g.setColorAt(0, QColor(80, 130, 190));
        g.setColorAt(1, QColor(40, 70, 120));
        p.fillRect(QRectF(10 * u, 14 * u, 44 * u, 28 * u), g);
        p.setBrush(QColor(120, 120, 120));
        // The stand starts at 46, the lower edge of the frame (10 + 36), and the foot follows at
        // 52. Both still use the frame's pen.
        p.drawRect(QRectF(26 * u, 46 * u, 12 * u, 6 * u));
        p.drawRect(QRectF(18 * u, 52 * u, 28 * u, 4 * u));
    } else if (name == "network-workgroup") {
        const QPointF at[] = {{32 * u, 14 * u}, {14 * u, 46 * u}, {50 * u, 46 * u}};
        p.setPen(QPen(QColor(200, 200, 200), 3 * u));
        // The links go from centre to centre and come first, so the machines drawn afterwards hide
        // their ends.
        p.drawLine(at[0], at[1]);
        p.drawLine(at[0], at[2]);
        p.drawLine(at[1], at[2]);
        for (const QPointF& c : at) {
            p.setPen(QPen(QColor(50, 50, 50), 2 * u));
            p.setBrush(QColor(170, 170, 175));
            p.drawRoundedRect(QRectF(c.x() - 11 * u, c.y() - 9 * u, 22 * u, 15 * u), 2 * u, 2 * u);
            p.fillRect(QRectF(c.x() - 8 * u, c.y() - 6 * u, 16 * u, 9 * u), QColor(60, 100, 150));
            p.fillRect(QRectF(c.x() - 6 * u, c.y() + 7 * u, 12 * u, 3 * u), QColor(120, 120, 120));
        }
    } else if (name == "text-x-generic") {  // a page with its corner folded and lines of text
        QPainterPath page;
        page.moveTo(14 * u, 6 * u);
        page.lineTo(40 * u, 6 * u);
        page.lineTo(50 * u, 16 * u);
        page.lineTo(50 * u, 58 * u);
        page.lineTo(14 * u, 58 * u);
        page.closeSubpath();
        p.setPen(QPen(QColor(90, 90, 90), 2 * u));
        p.setBrush(QColor(245, 245, 240));
        p.drawPath(page);
        p.setBrush(QColor(200, 200, 195));
        QPainterPath corner;
        // The fold fills the corner that the page's outline leaves out between (40, 6) and (50,
        // 16), and uses the same two points.
        corner.moveTo(40 * u, 6 * u);
        corner.lineTo(40 * u, 16 * u);
        corner.lineTo(50 * u, 16 * u);
        corner.closeSubpath();
        p.drawPath(corner);
        p.setPen(QPen(QColor(150, 150, 150), 2.5 * u, Qt::SolidLine, Qt::RoundCap));
        // Five lines at 26, 32, 38, 44 and 50 units; the last stops at 34 instead of 44, like the
        // end of a paragraph.
        for (int i = 0; i < 5; ++i) p.drawLine(QPointF(20 * u, (26 + 6 * i) * u), QPointF((i == 4 ? 34 : 44) * u, (26 + 6 * i) * u));
    } else {
        // Any name not handled above is taken for a folder, so an unknown one gives a plain
        // folder, not an empty image.
        folderShape(p, s, QColor(220, 170, 70));
        emblem(p, s, name);
    }
    return img;
}

} // namespace

// Only the id selects the drawing; the entry's kind is not looked at, so equal ids of different
// kinds would get the same picture. The result has to have the entry's width and height, which the
// build step checks before it saves the file.
QImage paintSkin(const SkinEntry& e) {
    const int w = e.width, h = e.height;
    switch (e.id) {
    case 130: return band(w, h, QColor(62, 62, 62), QColor(28, 28, 28), QColor(90, 90, 90), kRed);
    case 131: {
        QImage img = band(w, h, QColor(62, 62, 62), QColor(28, 28, 28), QColor(90, 90, 90), kRed);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Three slanted bars fading out towards the left, the product's accent.
        for (int i = 0; i < 3; ++i) {
            QPainterPath bar;
            // Each bar is 8 wide and leans left towards the bottom, the next one 16 further left.
            // For i = 0, 1, 2 the alpha is 255, 185 and 115, and only the rightmost bar is red.
            const double x = w - 18 - i * 16;
            bar.moveTo(x, 4);
            bar.lineTo(x + 8, 4);
            bar.lineTo(x + 2, h - 4);
            bar.lineTo(x - 6, h - 4);
            bar.closeSubpath();
            QColor c = i == 0 ? kRed : QColor(120, 120, 120);
            c.setAlpha(255 - i * 70);
            p.fillPath(bar, c);
        }
        return img;
    }
    case 132: return footerFace(w, h, QColor(160, 45, 45), QColor(95, 20, 20), QColor(60, 10, 10));
    case 133: return footerFace(w, h, QColor(222, 222, 222), QColor(170, 170, 170), QColor(105, 105, 105));
    case 134: return footerFace(w, h, QColor(240, 240, 240), QColor(195, 195, 195), QColor(160, 60, 60));
    case 158: return band(w, h, QColor(44, 44, 44), QColor(22, 22, 22), QColor(85, 85, 85), QColor());
    case 173: {
        QImage img = band(w, h, QColor(12, 12, 12), QColor(46, 46, 46), QColor(), QColor(20, 20, 20));
        QPainter p(&img);
        // The red line takes rows h - 6 and h - 5. Two rows of the gradient stay visible between
        // it and the band's own bottom line, which starts at h - 2.
        p.fillRect(QRectF(0, h - 6, w, 2), QColor(120, 25, 25));
        return img;
    }
    case 174: return band(w, h, QColor(78, 78, 78), QColor(58, 58, 58), QColor(100, 100, 100), QColor(35, 35, 35));
    case 175: {
        QImage img = blank(w, h);
        QPainter p(&img);
        vertical(p, QRectF(0, 0, w, h), QColor(28, 28, 28), QColor(45, 45, 45));
        // The edge lines are one pixel here, where band would draw two. Dark above and light
        // below, they make the strip look sunken.
        p.fillRect(QRectF(0, 0, w, 1), QColor(15, 15, 15));
        p.fillRect(QRectF(0, h - 1, w, 1), QColor(80, 80, 80));
        return img;
    }
    case 176: {
        QImage img = blank(w, h);
        QPainter p(&img);
        vertical(p, QRectF(0, 0, w, h), QColor(215, 70, 60), QColor(120, 15, 15));
        p.fillRect(QRectF(0, 1, w, h * 0.35), QColor(255, 255, 255, 60));
        return img;
    }
    case 177: return band(w, h, QColor(105, 35, 35), QColor(70, 18, 18), QColor(150, 60, 60), QColor(30, 10, 10));
    case 178: return band(w, h, QColor(66, 66, 66), QColor(52, 52, 52), QColor(82, 82, 82), QColor(32, 32, 32));
    case 179: return band(w, h, QColor(46, 46, 46), QColor(40, 40, 40), QColor(58, 58, 58), QColor(28, 28, 28));
    case 196: return arrow(w, h, true, true, false);
    case 197: return arrow(w, h, false, false, true);
    case 198: return arrow(w, h, false, true, false);
    case 199: return arrow(w, h, true, false, false);
    default: break;
    }
    if (e.id >= 271 && e.id <= 282) return mark(w, e.id);
    if (e.id >= 330 && e.id <= 333) return boxIcon(w, e.id);
    if (e.id >= 286 && e.id <= 294) {
        const ButtonState s = buttonState(e.id);
        // The ids run left, middle, right within each state: 290 is 4 past 286, and 4 % 3 = 1
        // makes it the normal middle slice.
        return buttonSlice(w, h, (e.id - 286) % 3, s.top, s.bottom, s.border);
    }
    if (e.id >= 295 && e.id <= 297) {
        // These three are middle slices only and borrow the colours of a button state through one
        // of its ids: 295 pressed, 296 hover, 297 normal.
        const ButtonState s = buttonState(e.id == 295 ? 287 : e.id == 296 ? 293 : 290);
        return buttonSlice(w, h, 1, s.top, s.bottom, s.border);
    }
    // The remaining ids end up here. A new table entry needs a case above or a branch in picture,
    // or its image stays transparent.
    return picture(w, h, e.id);
}

// The name is not checked against the list of built-in icons; the caller supplies one from it.
QImage paintIcon(std::string_view name, int size) { return icon(name, size); }

} // namespace ui::qt::skins
