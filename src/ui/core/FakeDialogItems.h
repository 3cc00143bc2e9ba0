/*
 * Stands in for a dialog's controls with plain records in a map, keyed by control id. Setters go
 * through item(), which creates the record on first use, and getters go through get(), which does
 * not, so reading an id leaves the map unchanged. Focus, the close block and the dialog's result
 * belong to the dialog as a whole and are kept beside the map.
 */
#pragma once
// IDialogItems kept in memory, for testing a dialog's logic without windows. Every id is
// accepted; an id never set reads as empty, enabled, visible, unchecked, nothing selected, no
// list items, time 0, at position 0.
#include <map>
#include <optional>

#include "ui/core/IDialogItems.h"

class FakeDialogItems : public IDialogItems {
public:
    void setItemText(std::int32_t id, const std::u16string& text) override { item(id).text = text; }
    std::u16string itemText(std::int32_t id) const override { return get(id).text; }
    void enableItem(std::int32_t id, bool enable) override { item(id).enabled = enable; }
    bool isItemEnabled(std::int32_t id) const override { return get(id).enabled; }
    void showItem(std::int32_t id, bool show) override { item(id).visible = show; }
    bool isItemVisible(std::int32_t id) const override { return get(id).visible; }
    void setCheck(std::int32_t id, std::int32_t check) override { item(id).check = check; }
    std::int32_t check(std::int32_t id) const override { return get(id).check; }
    // The index is stored as given, without a check against the item list.
    void selectIndex(std::int32_t id, std::int32_t index) override { item(id).selected = index; }
    std::int32_t selectedIndex(std::int32_t id) const override { return get(id).selected; }
    void setItemList(std::int32_t id, const std::vector<std::u16string>& items) override {
        item(id).list = items;
        // A new list drops the old selection, so a test or dialog must call selectIndex after
        // filling the list, not before.
        item(id).selected = -1;
    }
    std::vector<std::u16string> itemList(std::int32_t id) const override { return get(id).list; }
    void setItemTime(std::int32_t id, std::int64_t time) override { item(id).time = time; }
    std::int64_t itemTime(std::int32_t id) const override { return get(id).time; }
    void setItemPos(std::int32_t id, std::int32_t pos) override { item(id).pos = pos; }
    std::int32_t itemPos(std::int32_t id) const override { return get(id).pos; }
    void setFocusItem(std::int32_t id) override { focus_ = id; }
    std::int32_t focusItem() const override { return focus_; }
    void setCloseBlocked(bool blocked) override { closeBlocked_ = blocked; }
    bool closeBlocked() const override { return closeBlocked_; }
    // Only records the result; the object stays usable, and a second call replaces the first
    // result.
    void endDialog(std::int32_t result) override { result_ = result; }

    // The result endDialog was called with; nullopt while the dialog has not ended.
    std::optional<std::int32_t> result() const { return result_; }

private:
    // The initial values here are what an id never set reads as, because get() returns a fresh
    // Item for it.
    struct Item {
        std::u16string text;
        bool enabled = true;
        bool visible = true;
        std::int32_t check = 0;
        std::int32_t selected = -1;
        std::vector<std::u16string> list;
        std::int64_t time = 0;
        std::int32_t pos = 0;
    };
    Item& item(std::int32_t id) { return items_[id]; }
    // Returns a copy, since there may be no stored record to refer to; changes have to go through
    // item().
    Item get(std::int32_t id) const {
        auto it = items_.find(id);
        return it == items_.end() ? Item{} : it->second;
    }

    std::map<std::int32_t, Item> items_;
    std::int32_t focus_ = 0;
    bool closeBlocked_ = false;
    std::optional<std::int32_t> result_;
};
