/*
 * Keeps a flat list of rows on a tree widget and widens its columns as text and images arrive. The
 * IReportList calls convert their strings and end in the same items as the Qt ones. Each new or
 * changed cell passes through noteCell(), which records the widest need per column in cellNeeds_
 * and calls fitColumns() when a column that must show whole has become too narrow. Columns have to
 * be added before rows, since a cell beyond the known columns is not measured.
 */
#include "ui/qt/KavoListCtrl.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

#include "ui/core/ColumnFit.h"
#include "ui/core/LayoutMetrics.h"
#include "ui/qt/ListHeader.h"
#include "ui/qt/QtText.h"
#include "ui/qt/Skins.h"

using namespace ui::qt;

namespace {
// Kept beside the icon, because an icon cannot tell which index of the image list it came from.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole + 2;
constexpr int kCellSpacing = 4;  // at 96 dpi
} // namespace

CKavoListCtrl::CKavoListCtrl(QWidget* parent) : QTreeWidget(parent) {
    // titleNeed() and setDpiState() cast header() to CListHeader without a check, so no other kind
    // of header may be installed.
    setHeader(new CListHeader(this));
    setRootIsDecorated(false);
    // Lets the view take one row's height for all of them, so every row must be equally high.
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    // A tree widget starts with one column; without this the first addColumn() would make column
    // 1.
    setColumnCount(0);
    // A stretched last section would fill the spare room and override the width given to it.
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
}

void CKavoListCtrl::addColumn(const QString& title, int width) {
    const int column = QTreeWidget::columnCount();
    setColumnCount(column + 1);
    headerItem()->setText(column, title);
    setColumnWidth(column, width);
    // Column 0 keeps its width whatever the user does to its divider.
    header()->setSectionResizeMode(column, column == 0 ? QHeaderView::Fixed : QHeaderView::Interactive);
    // Both vectors are indexed by column. mayShorten_ may already be longer than this, and must
    // not be cut back.
    const std::size_t count = static_cast<std::size_t>(column) + 1;
    if (mayShorten_.size() < count) mayShorten_.resize(count, false);  // it may be said before
    cellNeeds_.resize(count, 0);
    // A width of 0 marks a column that is not shown, so its title does not widen it. A title
    // needing 90 in a column of 60 does start a fit.
    if (width > 0 && titleNeed(column) > width) fitColumns();
}

int CKavoListCtrl::addRow(const QStringList& texts) {
    // Building the item with the list as parent appends it. That has to come before noteCell(),
    // which needs the item's index in the model.
    auto* item = new QTreeWidgetItem(this, texts);
    for (int c = 0; c < texts.size(); ++c) noteCell(item, c);
    return indexOfTopLevelItem(item);
}

void CKavoListCtrl::setDpiState(_DPI_STATE* dpi) {
    // dpi_ is dereferenced without a check elsewhere, so null becomes the process state.
    dpi_ = dpi ? dpi : &processDpiState();
    static_cast<CListHeader*>(header())->setDpiState(dpi_);
}

void CKavoListCtrl::setColumnMayShorten(int column, bool may) {
    if (column < 0) return;
    // A flag for column 3 on an empty list makes four entries, the first three false. Changing a
    // flag does not refit the columns by itself.
    if (static_cast<std::size_t>(column) >= mayShorten_.size()) mayShorten_.resize(static_cast<std::size_t>(column) + 1, false);
    mayShorten_[static_cast<std::size_t>(column)] = may;
}

bool CKavoListCtrl::mayShorten(int column) const {
    return column >= 0 && static_cast<std::size_t>(column) < mayShorten_.size() && mayShorten_[static_cast<std::size_t>(column)];
}

int CKavoListCtrl::titleNeed(int column) const {
    return isHeaderHidden() ? 0 : static_cast<const CListHeader*>(header())->neededWidth(column);
}

// Lays the cell out at its present width to learn how much of it the margins and image take, then
// adds that to the full text width. With a column of 100, a text room of 84 and a text of 120 the
// need is 120 + 16, plus the scaled gap. An empty text needs 0, even beside an image.
int CKavoListCtrl::cellNeed(const QTreeWidgetItem* item, int column) const {
    if (!item || item->text(column).isEmpty()) return 0;
    // The room the item delegate leaves the text, as it draws it.
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    const QModelIndex index = indexFromItem(item, column);
    opt.index = index;
    opt.rect = QRect(0, 0, columnWidth(column), std::max(1, visualRect(index).height()));
    opt.features |= QStyleOptionViewItem::HasDisplay;
    opt.text = item->text(column);
    if (!item->icon(column).isNull()) {
        opt.features |= QStyleOptionViewItem::HasDecoration;
        opt.icon = item->icon(column);
    }
    // The item delegate insets its text by this margin on both sides, inside the rectangle that
    // the style reports.
    const int textMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int room = style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, this).width() - 2 * textMargin;
    // And room after it, so that the next cell's text does not run on from it.
    return fontMetrics().horizontalAdvance(item->text(column)) + (opt.rect.width() - room) + scaleX(*dpi_, kCellSpacing);
}

void CKavoListCtrl::noteCell(const QTreeWidgetItem* item, int column) {
    if (column < 0 || static_cast<std::size_t>(column) >= cellNeeds_.size()) return;
    int& widest = cellNeeds_[static_cast<std::size_t>(column)];
    // The record only grows here; deleteAllRows() sets it back to 0.
    widest = std::max(widest, cellNeed(item, column));
    // A column that may shorten has its need recorded but does not start a fit. Neither does one
    // of width 0.
    if (!mayShorten(column) && columnWidth(column) > 0 && widest > columnWidth(column)) fitColumns();
}

void CKavoListCtrl::fitColumns() {
    std::vector<ColumnNeed> needs;
    for (int c = 0; c < QTreeWidget::columnCount(); ++c) {
        const std::size_t i = static_cast<std::size_t>(c);
        // The order of needs is the column order, and the widths that come back are read by the
        // same index.
        needs.push_back({columnWidth(c), titleNeed(c), i < cellNeeds_.size() ? cellNeeds_[i] : 0, mayShorten(c)});
    }
    const std::vector<std::int32_t> widths = fitColumnWidths(needs);
    for (int c = 0; c < QTreeWidget::columnCount(); ++c)
        if (widths[static_cast<std::size_t>(c)] != columnWidth(c)) setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
}

void CKavoListCtrl::describeLayout(LayoutItem& layout) const {
    layout.kind = "list";
    for (int c = 0; c < QTreeWidget::columnCount(); ++c) {
        const int width = columnWidth(c);
        if (width <= 0 || isColumnHidden(c)) continue;  // a column that is never shown
        const std::string column = "column " + std::to_string(c);
        if (!isHeaderHidden()) layout.texts.push_back({column + " title", titleNeed(c), width, true, false, false});
        int widest = 0;
        // Measured afresh from the present rows rather than read from cellNeeds_, which may still
        // hold the need of a row since deleted.
        for (int r = 0; r < topLevelItemCount(); ++r) widest = std::max(widest, cellNeed(topLevelItem(r), c));
        if (widest > 0)
            layout.texts.push_back({column + "'s widest cell", widest, width, textElideMode() != Qt::ElideNone, mayShorten(c),
                                    true /* label tips: a shortened cell shows its whole text on hover */});
    }
}

bool CKavoListCtrl::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QTreeWidget::viewportEvent(event);
    // Label tips: the whole text of a shortened cell; nothing over a cell that shows whole.
    auto* help = static_cast<QHelpEvent*>(event);
    // Over empty space the index is invalid and the item null, which leads to hiding the tip. A
    // cell needing 140 in a column of 100 shows it.
    const QModelIndex index = indexAt(help->pos());
    const QTreeWidgetItem* item = itemFromIndex(index);
    if (item && cellNeed(item, index.column()) > columnWidth(index.column()))
        QToolTip::showText(help->globalPos(), item->text(index.column()), viewport(), visualRect(index));
    else
        QToolTip::hideText();
    // Reports the event as handled, so the base class does not put up a tooltip of its own.
    return true;
}

void CKavoListCtrl::setSelectedIndex(int index) {
    // An index out of range finds no item, and the null pointer then leaves no row current.
    QTreeWidgetItem* item = topLevelItem(index);
    setCurrentItem(item);
}

int CKavoListCtrl::selectedIndex() const {
    // Goes by the current item, not by the selection marks.
    QTreeWidgetItem* item = currentItem();
    return item ? indexOfTopLevelItem(item) : -1;
}

void CKavoListCtrl::setImageList(const std::vector<std::int32_t>& pngIds) {
    const int size = computeUiMetrics(*dpi_).UI_ICON_SMALL;
    images_.clear();
    for (std::int32_t id : pngIds) {
        const QImage image = loadSkin(SkinKind::Png, id);
        // An image that fails to load still takes its place, so that indexes keep matching pngIds:
        // if the second of three fails, the third is still image 2.
        images_.push_back(image.isNull() ? QPixmap()
                                         : QPixmap::fromImage(image.scaled(size, size, Qt::KeepAspectRatio,
                                                                           Qt::SmoothTransformation)));
    }
    setIconSize(QSize(size, size));
}

int CKavoListCtrl::columnWidthFor(std::int32_t percent) const {
    // The scroll bar's width is left out even while the bar is hidden, so its later appearance
    // does not cover a column. With 417 inside and a bar of 17, 25 percent gives 100. The result
    // follows the present size, so the list should have its size before columns are added.
    const int client = contentsRect().width() - verticalScrollBar()->sizeHint().width();
    return std::max(0, client) * percent / 100;
}

void CKavoListCtrl::addColumn(const std::u16string& title, std::int32_t percent) {
    addColumn(qs(title), columnWidthFor(percent));
}

std::u16string CKavoListCtrl::columnTitle(std::int32_t column) const {
    return column >= 0 && column < QTreeWidget::columnCount() ? u16(headerItem()->text(column)) : std::u16string();
}

std::int32_t CKavoListCtrl::appendRow(const std::vector<std::u16string>& texts) {
    QStringList list;
    for (const std::u16string& t : texts) list << qs(t);
    return addRow(list);
}

void CKavoListCtrl::deleteAllRows() {
    // Removes the rows but keeps the header, the columns and their present widths.
    clear();
    std::fill(cellNeeds_.begin(), cellNeeds_.end(), 0);
}

// Taking the item out hands its ownership over, hence the delete. A row out of range gives null,
// and deleting that does nothing.
void CKavoListCtrl::deleteRow(std::int32_t row) { delete takeTopLevelItem(row); }

void CKavoListCtrl::setCellText(std::int32_t row, std::int32_t column, const std::u16string& text) {
    if (QTreeWidgetItem* item = topLevelItem(row)) {
        item->setText(column, qs(text));
        noteCell(item, column);
    }
}

std::u16string CKavoListCtrl::cellText(std::int32_t row, std::int32_t column) const {
    QTreeWidgetItem* item = topLevelItem(row);
    return item ? u16(item->text(column)) : std::u16string();
}

void CKavoListCtrl::setCellImage(std::int32_t row, std::int32_t column, std::int32_t image) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return;
    // Any index outside the image list, -1 included, clears the icon and is stored as -1.
    const bool known = image >= 0 && static_cast<std::size_t>(image) < images_.size();
    item->setData(column, kImageRole, known ? image : -1);
    item->setIcon(column, known ? QIcon(images_[static_cast<std::size_t>(image)]) : QIcon());
    // An icon takes room from the text, so the cell is measured again.
    noteCell(item, column);
}

std::int32_t CKavoListCtrl::cellImage(std::int32_t row, std::int32_t column) const {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return -1;
    const QVariant v = item->data(column, kImageRole);
    // A cell that never had an image set holds no value and also reads as -1.
    return v.isValid() ? v.toInt() : -1;
}

void CKavoListCtrl::setRowData(std::int32_t row, std::int64_t data) {
    // Held by the item itself, in column 0, so it stays with its row when rows above are deleted.
    if (QTreeWidgetItem* item = topLevelItem(row)) item->setData(0, kDataRole, QVariant::fromValue<qint64>(data));
}

std::int64_t CKavoListCtrl::rowData(std::int32_t row) const {
    QTreeWidgetItem* item = topLevelItem(row);
    // A missing row and a row without data both read as 0.
    return item ? item->data(0, kDataRole).toLongLong() : 0;
}

void CKavoListCtrl::selectRow(std::int32_t row) {
    setSelectedIndex(row);
    if (QTreeWidgetItem* item = topLevelItem(row)) item->setSelected(true);
}

void CKavoListCtrl::ensureVisible(std::int32_t row) {
    if (QTreeWidgetItem* item = topLevelItem(row)) scrollToItem(item);
}

void CKavoListCtrl::mousePressEvent(QMouseEvent* event) {
    // The base goes first, so the current row is already updated when cellClicked reaches its
    // receivers.
    QTreeWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(at);
    // The column comes from the header by x alone, so a click below the rows still names one; past
    // the last column it is -1.
    emit cellClicked(item ? indexOfTopLevelItem(item) : -1, header()->logicalIndexAt(at.x()));
}
