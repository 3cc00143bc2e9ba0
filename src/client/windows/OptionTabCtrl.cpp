/*
 * Draws a row of tabs over a framed area and keeps the current index. Painting, hit testing and
 * the layout check all take their positions from tabRect, so they agree. A press goes through
 * setCurrentIndex, whose signal tells the sheet to change pages; the control knows nothing of the
 * pages.
 */
#include "client/windows/OptionTabCtrl.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/qt/Colors.h"

using namespace ui::qt;

namespace {

constexpr int kRowHeight = 24;   // 96-dpi pixels
constexpr int kTextPadding = 10;

} // namespace

COptionTabCtrl::COptionTabCtrl(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void COptionTabCtrl::setTabs(const QStringList& texts) {
    tabs_ = texts;
    update();
}

void COptionTabCtrl::setCurrentIndex(int index) {
    // Ignoring the current index also ends the loop in which the sheet's showTab answers the
    // signal by calling back here.
    if (index < 0 || index >= tabs_.size() || index == current_) return;
    current_ = index;
    update();
    emit currentChanged(index);
}

int COptionTabCtrl::rowHeight() const { return scaleY(*dpi_, kRowHeight); }

// Adds up the widths of the tabs before this one. At 96 dpi a text 50 wide makes a tab of 50 + 2 *
// 10 = 70, so the next starts at 70. An index without a tab gives an empty rectangle.
QRect COptionTabCtrl::tabRect(int index) const {
    int x = 0;
    const QFontMetrics fm(font());
    for (int i = 0; i < tabs_.size(); ++i) {
        const int w = fm.horizontalAdvance(tabs_[i]) + 2 * scaleX(*dpi_, kTextPadding);
        if (i == index) return QRect(x, 0, w, rowHeight());
        x += w;
    }
    return {};
}

void COptionTabCtrl::describeLayout(LayoutItem& item) const {
    item.kind = "tab control";
    // Tabs run left to right, so if the last one fits, all do.
    item.textFits = tabs_.isEmpty() ||
                    (tabRect(static_cast<int>(tabs_.size()) - 1).right() < width() && fontMetrics().height() <= rowHeight());
}

void COptionTabCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kDarkBackground);
    const int row = rowHeight();
    // The display area's frame.
    p.setPen(kLightEdge);
    // The 1 is taken off because drawRect's outline reaches one pixel beyond the given size. The
    // frame comes before the tabs, so that the selected one can paint over its top line.
    p.drawRect(QRect(0, row, width() - 1, height() - row - 1));
    for (int i = 0; i < tabs_.size(); ++i) {
        const QRect r = tabRect(i);
        const bool selected = i == current_;
        // Unselected tabs start 3 lower, so the selected one stands out.
        const QRect face = selected ? r : r.adjusted(0, scaleY(*dpi_, 3), 0, 0);
        p.fillRect(face, selected ? kDarkDisabledBackground : QColor(60, 60, 60));
        p.setPen(selected ? kLightEdge : kDarkEdge);
        p.drawLine(face.topLeft(), face.topRight());
        p.drawLine(face.topLeft(), face.bottomLeft());
        p.drawLine(face.topRight(), face.bottomRight());
        if (selected) {
            // The selected tab opens into the display area.
            p.setPen(kDarkDisabledBackground);
            p.drawLine(QPoint(face.left() + 1, row), QPoint(face.right() - 1, row));
        }
        p.setPen(kDarkText);
        p.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, tabs_[i]);
    }
}

void COptionTabCtrl::mousePressEvent(QMouseEvent* e) {
    for (int i = 0; i < tabs_.size(); ++i)
        if (tabRect(i).contains(e->position().toPoint())) setCurrentIndex(i);
    e->accept();
}
