#pragma once
// A report list whose first column cannot be resized by the user: neither dragging nor
// double-clicking its divider does anything. The other columns resize as usual. Items show
// plain text, and in any cell an image of the list's image list. Through IReportList a
// dialog's logic fills it without Qt; a click on a cell is reported with its row and column.
// Titles always show whole, and so do the cells of a column that may not be shortened (a
// date, a size): such a column widens as its cells need, taking the room from the columns that
// may be (names, paths), whose shortened cells show their whole text as a tooltip.
#include <vector>

#include <QPixmap>
#include <QTreeWidget>

#include "ui/core/IReportList.h"
#include "ui/qt/IDialogControl.h"

class CKavoListCtrl : public QTreeWidget, public ui::qt::IDialogControl, public IReportList {
    Q_OBJECT
public:
    explicit CKavoListCtrl(QWidget* parent = nullptr);

    // Appends a column of `width` pixels with a title.
    void addColumn(const QString& title, int width);
    // Appends a row; returns its index.
    int addRow(const QStringList& texts);

    void setSelectedIndex(int index) override;
    int selectedIndex() const override;
    void describeLayout(LayoutItem& item) const override;
    void setDpiState(_DPI_STATE* dpi) override;

    // The cells of `column` may show shortened, with an ellipsis (off by default).
    void setColumnMayShorten(int column, bool may = true);
    // Widens the columns that must show whole to what their titles and cells need.
    void fitColumns();
    // Width a cell's whole text needs, its image and margins included.
    int cellNeed(const QTreeWidgetItem* item, int column) const;

    // IReportList
    void setImageList(const std::vector<std::int32_t>& pngIds) override;
    void addColumn(const std::u16string& title, std::int32_t percent) override;
    std::int32_t columnCount() const override { return QTreeWidget::columnCount(); }
    std::u16string columnTitle(std::int32_t column) const override;
    std::int32_t appendRow(const std::vector<std::u16string>& texts) override;
    std::int32_t rowCount() const override { return topLevelItemCount(); }
    void deleteRow(std::int32_t row) override;
    void deleteAllRows() override;
    void setCellText(std::int32_t row, std::int32_t column, const std::u16string& text) override;
    std::u16string cellText(std::int32_t row, std::int32_t column) const override;
    void setCellImage(std::int32_t row, std::int32_t column, std::int32_t image) override;
    std::int32_t cellImage(std::int32_t row, std::int32_t column) const override;
    void setRowData(std::int32_t row, std::int64_t data) override;
    std::int64_t rowData(std::int32_t row) const override;
    void selectRow(std::int32_t row) override;
    std::int32_t selectedRow() const override { return selectedIndex(); }
    void ensureVisible(std::int32_t row) override;

    // The width `percent` of the client width gives (what the scroll bar leaves).
    int columnWidthFor(std::int32_t percent) const;

signals:
    // A click on a row's cell; row -1 for a click below the rows.
    void cellClicked(int row, int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // A cell came or changed: a column that must show whole grows when it no longer does.
    void noteCell(const QTreeWidgetItem* item, int column);
    int titleNeed(int column) const;
    bool mayShorten(int column) const;

    std::vector<QPixmap> images_;
    _DPI_STATE* dpi_ = &processDpiState();
    std::vector<bool> mayShorten_;
    std::vector<int> cellNeeds_;  // widest cell of each column so far
};
