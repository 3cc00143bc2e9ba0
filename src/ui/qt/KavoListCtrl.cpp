#include "ui/qt/KavoListCtrl.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include "ui/core/LayoutMetrics.h"
#include "ui/qt/QtText.h"
#include "ui/qt/Skins.h"

using namespace ui::qt;

namespace {
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole + 2;
} // namespace

CKavoListCtrl::CKavoListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setColumnCount(0);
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
}

int CKavoListCtrl::addRow(const QStringList& texts) {
    auto* item = new QTreeWidgetItem(this, texts);
    return indexOfTopLevelItem(item);
}

void CKavoListCtrl::setSelectedIndex(int index) {
    QTreeWidgetItem* item = topLevelItem(index);
    setCurrentItem(item);
}

int CKavoListCtrl::selectedIndex() const {
    QTreeWidgetItem* item = currentItem();
    return item ? indexOfTopLevelItem(item) : -1;
}

void CKavoListCtrl::setImageList(const std::vector<std::int32_t>& pngIds) {
    const int size = computeUiMetrics(*dpi_).UI_ICON_SMALL;
    images_.clear();
    for (std::int32_t id : pngIds) {
        const QImage image = loadSkin(SkinKind::Png, id);
        images_.push_back(image.isNull() ? QPixmap()
                                         : QPixmap::fromImage(image.scaled(size, size, Qt::KeepAspectRatio,
                                                                           Qt::SmoothTransformation)));
    }
    setIconSize(QSize(size, size));
}

int CKavoListCtrl::columnWidthFor(std::int32_t percent) const {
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

void CKavoListCtrl::deleteRow(std::int32_t row) { delete takeTopLevelItem(row); }

void CKavoListCtrl::setCellText(std::int32_t row, std::int32_t column, const std::u16string& text) {
    if (QTreeWidgetItem* item = topLevelItem(row)) item->setText(column, qs(text));
}

std::u16string CKavoListCtrl::cellText(std::int32_t row, std::int32_t column) const {
    QTreeWidgetItem* item = topLevelItem(row);
    return item ? u16(item->text(column)) : std::u16string();
}

void CKavoListCtrl::setCellImage(std::int32_t row, std::int32_t column, std::int32_t image) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return;
    const bool known = image >= 0 && static_cast<std::size_t>(image) < images_.size();
    item->setData(column, kImageRole, known ? image : -1);
    item->setIcon(column, known ? QIcon(images_[static_cast<std::size_t>(image)]) : QIcon());
}

std::int32_t CKavoListCtrl::cellImage(std::int32_t row, std::int32_t column) const {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return -1;
    const QVariant v = item->data(column, kImageRole);
    return v.isValid() ? v.toInt() : -1;
}

void CKavoListCtrl::setRowData(std::int32_t row, std::int64_t data) {
    if (QTreeWidgetItem* item = topLevelItem(row)) item->setData(0, kDataRole, QVariant::fromValue<qint64>(data));
}

std::int64_t CKavoListCtrl::rowData(std::int32_t row) const {
    QTreeWidgetItem* item = topLevelItem(row);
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
    QTreeWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(at);
    emit cellClicked(item ? indexOfTopLevelItem(item) : -1, header()->logicalIndexAt(at.x()));
}
