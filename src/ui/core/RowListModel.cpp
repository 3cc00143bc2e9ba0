/*
 * Keeps an owned list of rows in step with a host that shows their windows, and holds one selected
 * index beside it. Changes go through addItem, selectItem and removeItem. selectItem is where rows
 * and host hear of a selection change, and onKey and removeItem both end there. The layout methods
 * only read the row heights and work out positions, so the caller holds the scroll position. The
 * host is kept by reference and must outlive the model, whose destructor still calls it.
 */
#include "ui/core/RowListModel.h"

#include <algorithm>

RowListModel::~RowListModel() {
    while (!rows_.empty()) deleteRow(rows_.size() - 1);
}

// The row leaves the list before the host is told, so a host that looks at the model then no
// longer finds it. The object itself lives until `gone` ends, after releaseRow has returned.
void RowListModel::deleteRow(std::size_t index) {
    std::unique_ptr<IListRow> gone = std::move(rows_[index]);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    host_.releaseRow(*gone);
}

// The row is in the list before the host sees it, so row() and indexOf() already work inside
// hostRow. On failure `index` is left as it was.
HRESULT RowListModel::addItem(std::unique_ptr<IListRow>& row, std::int32_t& index) {
    if (!row) return E_POINTER;
    const auto at = static_cast<std::int32_t>(rows_.size());
    rows_.push_back(std::move(row));
    if (!host_.hostRow(*rows_.back(), at)) {
        row = std::move(rows_.back());
        rows_.pop_back();
        return E_FAIL;
    }
    index = at;
    return S_OK;
}

// Selecting the row that is already selected still deselects and selects it again, and the host is
// told each time. While the row callbacks run, selected() still gives the old index.
std::int32_t RowListModel::selectItem(std::int32_t index) {
    if (selected_ >= 0 && selected_ < count()) rows_[static_cast<std::size_t>(selected_)]->onRowDeselected();
    const bool names = index >= 0 && index < count();
    if (names) rows_[static_cast<std::size_t>(index)]->onRowSelected();
    selected_ = names ? index : -1;
    host_.selectionChanged();
    return selected_;
}

HRESULT RowListModel::removeItem(std::int32_t index) {
    if (index < 0 || index >= count()) return E_FAIL;
    // Keeps selected_ on the same row once the later rows move down. With row 2 selected and row 0
    // removed it becomes 1, so selectItem(-1) below deselects the right row.
    if (selected_ == index)
        selected_ = -1;
    else if (selected_ > index)
        --selected_;
    deleteRow(static_cast<std::size_t>(index));
    selectItem(-1);
    return S_OK;
}

RowListModel::KeyResult RowListModel::onKey(Key key) {
    switch (key) {
    case Key::Up:
        // At either end, or with nothing selected, no notice goes out, though the key is still
        // swallowed.
        if (selected_ > 0) selectItem(selected_ - 1);
        return KeyResult::Swallowed;
    case Key::Down:
        if (selected_ >= 0 && selected_ < count() - 1) selectItem(selected_ + 1);
        return KeyResult::Swallowed;
    case Key::Left:
    case Key::Right:
        return KeyResult::Swallowed;
    case Key::Other:
        break;
    }
    return KeyResult::FocusAndSwallow;
}

IListRow* RowListModel::row(std::int32_t index) const {
    return index >= 0 && index < count() ? rows_[static_cast<std::size_t>(index)].get() : nullptr;
}

std::int32_t RowListModel::indexOf(const IListRow* row) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].get() == row) return static_cast<std::int32_t>(i);
    return -1;
}

// With three rows of height 20, top index 1 and a client height of 30, the tops are -20, 0 and 20.
// The first row is hidden, and the last counts as visible though only half of it shows.
std::vector<RowListModel::Placement> RowListModel::layout(std::int32_t topIndex, std::int32_t clientHeight) const {
    std::vector<Placement> out(rows_.size());
    topIndex = std::clamp(topIndex, 0, count());
    std::int32_t y = 0;
    for (std::int32_t i = topIndex - 1; i >= 0; --i) {
        y -= rows_[static_cast<std::size_t>(i)]->rowHeight();
        out[static_cast<std::size_t>(i)] = {y, rows_[static_cast<std::size_t>(i)]->rowHeight(), false};
    }
    y = 0;
    for (std::int32_t i = topIndex; i < count(); ++i) {
        const std::int32_t h = rows_[static_cast<std::size_t>(i)]->rowHeight();
        out[static_cast<std::size_t>(i)] = {y, h, y < clientHeight && y + h > 0};
        y += h;
    }
    return out;
}

// With rows of height 20 and a client height of 50, showing item 3 from top 0 tries 80, 60 and
// then 40 pixels, and returns 2. A row taller than the client area ends up at the top itself.
std::int32_t RowListModel::topIndexShowing(std::int32_t index, std::int32_t topIndex, std::int32_t clientHeight) const {
    if (index < 0 || index >= count()) return topIndex;
    if (index < topIndex) return index;
    std::int32_t top = topIndex;
    auto bottomOf = [&](std::int32_t from) {
        std::int32_t y = 0;
        for (std::int32_t i = from; i <= index; ++i) y += rows_[static_cast<std::size_t>(i)]->rowHeight();
        return y;
    };
    while (top < index && bottomOf(top) > clientHeight) ++top;
    return top;
}

std::int32_t RowListModel::maxTopIndex(std::int32_t clientHeight) const {
    std::int32_t y = 0;
    for (std::int32_t i = count() - 1; i >= 0; --i) {
        y += rows_[static_cast<std::size_t>(i)]->rowHeight();
        // Five rows of height 20 in 50 pixels pass the limit at row 2, so the answer is 3. The min
        // keeps the last row reachable when it alone is too tall.
        if (y > clientHeight) return std::min(i + 1, count() - 1);
    }
    return 0;
}
