#include "ui/qt/KavoListCtrl.h"

#include <QHeaderView>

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
    const int column = columnCount();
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
