#include "ui/qt/ListHeader.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace {
constexpr int kTitleMargin = 4;  // at 96 dpi
} // namespace

CListHeader::CListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

int CListHeader::titleMargin() const { return scaleX(*dpi_, kTitleMargin); }

QString CListHeader::title(int logicalIndex) const {
    return model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
}

int CListHeader::neededWidth(int logicalIndex) const {
    return fontMetrics().horizontalAdvance(title(logicalIndex)) + 2 * titleMargin();
}

void CListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    opt.text.clear();  // the section's face only; the title is ours
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    const QRect room = rect.adjusted(titleMargin(), 0, -titleMargin(), 0);
    if (room.width() <= 0) return;
    painter->save();
    painter->setClipRect(rect);
    painter->setFont(font());
    painter->setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      fontMetrics().elidedText(title(logicalIndex), Qt::ElideRight, room.width()));
    painter->restore();
}
