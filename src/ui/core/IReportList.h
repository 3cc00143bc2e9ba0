#pragma once
// A report list (the list control of a dialog) as the dialog's logic sees it, without any
// window toolkit: columns with titles, rows of texts, one image per cell from the list's image
// list, a 64-bit value per row, the selected row. CKavoListCtrl implements it; FakeReportList
// stands in for it in tests.
#include <cstdint>
#include <string>
#include <vector>

class IReportList {
public:
    virtual ~IReportList() = default;

    // The images cells show, by index: PNG resources, drawn at the small icon size.
    virtual void setImageList(const std::vector<std::int32_t>& pngIds) = 0;
    // Appends a column whose width is `percent` of the list's client width (0: hidden).
    virtual void addColumn(const std::u16string& title, std::int32_t percent) = 0;
    virtual std::int32_t columnCount() const = 0;
    virtual std::u16string columnTitle(std::int32_t column) const = 0;

    // Appends a row (missing texts are empty); its index.
    virtual std::int32_t appendRow(const std::vector<std::u16string>& texts) = 0;
    virtual std::int32_t rowCount() const = 0;
    virtual void deleteRow(std::int32_t row) = 0;
    virtual void deleteAllRows() = 0;

    virtual void setCellText(std::int32_t row, std::int32_t column, const std::u16string& text) = 0;
    virtual std::u16string cellText(std::int32_t row, std::int32_t column) const = 0;
    // -1: no image.
    virtual void setCellImage(std::int32_t row, std::int32_t column, std::int32_t image) = 0;
    virtual std::int32_t cellImage(std::int32_t row, std::int32_t column) const = 0;
    virtual void setRowData(std::int32_t row, std::int64_t data) = 0;
    virtual std::int64_t rowData(std::int32_t row) const = 0;

    // -1 for none.
    virtual void selectRow(std::int32_t row) = 0;
    virtual std::int32_t selectedRow() const = 0;
    // Scrolls the row into view.
    virtual void ensureVisible(std::int32_t row) = 0;
};
