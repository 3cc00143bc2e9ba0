#pragma once
// The row list: rows that are small windows of their own (the main window's task rows),
// stacked in the order they were added. The model owns the rows, keeps the selection, tells the
// rows when they are selected or deselected and the parent when the selection changed, answers
// the arrow keys, and says where each row lies for a scroll position. The view (a scroll area in
// the Qt layer) hosts the row windows.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/error/HResult.h"

class IListRow {
public:
    virtual ~IListRow() = default;
    virtual void onRowSelected() = 0;
    virtual void onRowDeselected() = 0;
    // The height of the row's window.
    virtual std::int32_t rowHeight() const = 0;
};

class IRowListHost {
public:
    virtual ~IRowListHost() = default;
    // Takes the row's window in as item `index`; false when it cannot.
    virtual bool hostRow(IListRow& row, std::int32_t index) = 0;
    // The row is about to be deleted: its window goes first.
    virtual void releaseRow(IListRow& row) = 0;
    // The selection changed (the parent's selection-change notice).
    virtual void selectionChanged() = 0;
};

class RowListModel {
public:
    explicit RowListModel(IRowListHost& host) : host_(host) {}
    // Every row still held is released and deleted, once.
    ~RowListModel();
    RowListModel(const RowListModel&) = delete;
    RowListModel& operator=(const RowListModel&) = delete;

    // Appends the row; on success the model owns it (`row` is emptied) and `index` names it.
    // A row the host refuses is taken out again and stays with the caller: E_FAIL.
    HRESULT addItem(std::unique_ptr<IListRow>& row, std::int32_t& index);
    // Deselects the selected row, selects the row at `index` (-1: none), tells the host.
    // Returns the index now selected, -1 for none.
    std::int32_t selectItem(std::int32_t index);
    // Deletes the row at `index` (a selected one is not told), then selectItem(-1). E_FAIL for
    // an index that names no row.
    HRESULT removeItem(std::int32_t index);

    enum class Key { Up, Down, Left, Right, Other };
    enum class KeyResult { Swallowed, FocusAndSwallow };
    // Up and Down move the selection within the list; Left and Right do nothing; every other
    // key only takes the focus to the list.
    KeyResult onKey(Key key);

    std::int32_t count() const { return static_cast<std::int32_t>(rows_.size()); }
    std::int32_t selected() const { return selected_; }
    IListRow* row(std::int32_t index) const;
    std::int32_t indexOf(const IListRow* row) const;

    // Where each row lies when item `topIndex` is at the top of a client area `clientHeight`
    // high: rows above the top item and rows outside the client area are hidden.
    struct Placement {
        std::int32_t top;
        std::int32_t height;
        bool visible;
    };
    std::vector<Placement> layout(std::int32_t topIndex, std::int32_t clientHeight) const;
    // The top index that shows item `index` whole, moving as little as possible from `topIndex`.
    std::int32_t topIndexShowing(std::int32_t index, std::int32_t topIndex, std::int32_t clientHeight) const;
    // The largest top index that still fills the client area (or 0).
    std::int32_t maxTopIndex(std::int32_t clientHeight) const;

private:
    void deleteRow(std::size_t index);

    IRowListHost& host_;
    std::vector<std::unique_ptr<IListRow>> rows_;
    std::int32_t selected_ = -1;
};
