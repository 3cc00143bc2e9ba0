/*
 * Keeps a report list's columns, rows, selection and images in memory. Calls with a row index
 * outside the list change no cells and read back as empty text, image -1 or data 0. Rows are
 * independent of the columns once appended: a column added later does not widen them, and cells
 * grow when they are written. The accessors after ensureVisible let a test inspect what was
 * stored.
 */
#pragma once
// IReportList kept in memory, for testing a dialog's logic without windows.
#include <algorithm>

#include "ui/core/IReportList.h"

class FakeReportList : public IReportList {
public:
    // Texts and images start at the same length but grow separately, so each is checked against
    // its own size when read.
    struct Row {
        std::vector<std::u16string> texts;
        std::vector<std::int32_t> images;
        std::int64_t data = 0;
    };
    struct Column {
        std::u16string title;
        std::int32_t percent;
    };

    void setImageList(const std::vector<std::int32_t>& pngIds) override { images_ = pngIds; }
    void addColumn(const std::u16string& title, std::int32_t percent) override { columns_.push_back({title, percent}); }
    std::int32_t columnCount() const override { return static_cast<std::int32_t>(columns_.size()); }
    std::u16string columnTitle(std::int32_t c) const override { return validColumn(c) ? columns_[c].title : std::u16string(); }

    std::int32_t appendRow(const std::vector<std::u16string>& texts) override {
        Row row;
        row.texts = texts;
        // Pads a short row to the column count and keeps surplus texts: one text in a three-column
        // list gives three cells, four texts stay four.
        row.texts.resize(std::max<std::size_t>(texts.size(), columns_.size()));
        row.images.assign(row.texts.size(), -1);
        rows_.push_back(std::move(row));
        return rowCount() - 1;
    }
    std::int32_t rowCount() const override { return static_cast<std::int32_t>(rows_.size()); }
    void deleteRow(std::int32_t r) override {
        if (!validRow(r)) return;
        rows_.erase(rows_.begin() + r);
        // Keeps the selection on the same row: with row 3 selected, deleting row 1 makes it 2, and
        // deleting row 3 itself clears it.
        if (selected_ == r) selected_ = -1;
        else if (selected_ > r) --selected_;
    }
    void deleteAllRows() override {
        rows_.clear();
        selected_ = -1;
    }

    void setCellText(std::int32_t r, std::int32_t c, const std::u16string& text) override {
        // A column past the row's end is accepted and widens the row; only a negative column is
        // ignored.
        if (validRow(r) && c >= 0) cell(rows_[r].texts, c, std::u16string()) = text;
    }
    std::u16string cellText(std::int32_t r, std::int32_t c) const override {
        return validRow(r) && c >= 0 && c < static_cast<std::int32_t>(rows_[r].texts.size()) ? rows_[r].texts[c]
                                                                                             : std::u16string();
    }
    void setCellImage(std::int32_t r, std::int32_t c, std::int32_t image) override {
        if (validRow(r) && c >= 0) cell(rows_[r].images, c, -1) = image;
    }
    std::int32_t cellImage(std::int32_t r, std::int32_t c) const override {
        return validRow(r) && c >= 0 && c < static_cast<std::int32_t>(rows_[r].images.size()) ? rows_[r].images[c] : -1;
    }
    void setRowData(std::int32_t r, std::int64_t data) override {
        if (validRow(r)) rows_[r].data = data;
    }
    std::int64_t rowData(std::int32_t r) const override { return validRow(r) ? rows_[r].data : 0; }

    // An index outside the list clears the selection, so selectRow(-1) is a way to deselect.
    void selectRow(std::int32_t r) override { selected_ = validRow(r) ? r : -1; }
    std::int32_t selectedRow() const override { return selected_; }
    // Stored unchecked, and not adjusted when rows are deleted later.
    void ensureVisible(std::int32_t r) override { lastVisible_ = r; }

    const std::vector<std::int32_t>& imageList() const { return images_; }
    const std::vector<Column>& columns() const { return columns_; }
    // Unlike the other readers this throws std::out_of_range for a bad index, so a wrong row shows
    // up in the test.
    const Row& row(std::int32_t r) const { return rows_.at(static_cast<std::size_t>(r)); }
    // The row last scrolled into view, -1 before any.
    std::int32_t lastVisible() const { return lastVisible_; }

private:
    bool validRow(std::int32_t r) const { return r >= 0 && r < rowCount(); }
    bool validColumn(std::int32_t c) const { return c >= 0 && c < columnCount(); }
    // Gives a writable cell, filling any gap with the empty value: writing column 5 of a
    // three-cell row makes six cells. The reference lasts until the vector next grows, and c must
    // not be negative, which the callers check.
    template <class T>
    static T& cell(std::vector<T>& cells, std::int32_t c, T empty) {
        if (static_cast<std::size_t>(c) >= cells.size()) cells.resize(static_cast<std::size_t>(c) + 1, empty);
        return cells[static_cast<std::size_t>(c)];
    }

    std::vector<std::int32_t> images_;
    std::vector<Column> columns_;
    std::vector<Row> rows_;
    std::int32_t selected_ = -1;
    std::int32_t lastVisible_ = -1;
};
