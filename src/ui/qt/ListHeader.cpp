/*
 * Draws each header section in two steps: the style paints the face with its text cleared, then
 * the title is drawn over it between titleIndent() and titleSpacing(). neededWidth() adds the same
 * two margins that paintSection() takes off, so a section of that width shows its title whole.
 * Change a margin only in those two methods, or measuring and painting drift apart.
 */
#include "ui/qt/ListHeader.h"

#include <algorithm>

#include <QPainter>
#include <QStyleOptionHeader>

namespace {
constexpr int kTitleSpacing = 4;  // at 96 dpi, after a title
} // namespace

CListHeader::CListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

int CListHeader::titleIndent() const {
    // Where the item delegate starts a cell's text, so that titles stand over their cells.
    return style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
}

// With 4 pixels at 96 dpi, an indent of 3 gives 4 and one of 6 gives 6.
int CListHeader::titleSpacing() const { return std::max(titleIndent(), scaleX(*dpi_, kTitleSpacing)); }

QString CListHeader::title(int logicalIndex) const {
    return model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
}

int CListHeader::neededWidth(int logicalIndex) const {
    return titleIndent() + fontMetrics().horizontalAdvance(title(logicalIndex)) + titleSpacing();
}

void CListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    opt.text.clear();  // the section's face only; the title is ours
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    const QRect room = rect.adjusted(titleIndent(), 0, -titleSpacing(), 0);
    // A section no wider than both margins keeps its face but shows no title.
    if (room.width() <= 0) return;
    painter->save();
    painter->setClipRect(rect);
    painter->setFont(font());
    painter->setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      fontMetrics().elidedText(title(logicalIndex), Qt::ElideRight, room.width()));
    painter->restore();
}
