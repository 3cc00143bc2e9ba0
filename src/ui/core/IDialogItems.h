#pragma once
// A dialog's controls as the dialog's logic sees them: addressed by control id, without any
// window toolkit. The Qt dialog base implements it; FakeDialogItems stands in for it in tests.
#include <cstdint>
#include <string>
#include <vector>

class IDialogItems {
public:
    virtual ~IDialogItems() = default;

    virtual void setItemText(std::int32_t id, const std::u16string& text) = 0;
    virtual std::u16string itemText(std::int32_t id) const = 0;
    virtual void enableItem(std::int32_t id, bool enable) = 0;
    virtual bool isItemEnabled(std::int32_t id) const = 0;
    virtual void showItem(std::int32_t id, bool show) = 0;
    virtual bool isItemVisible(std::int32_t id) const = 0;
    // Check boxes and radio buttons: 0 or 1.
    virtual void setCheck(std::int32_t id, std::int32_t check) = 0;
    virtual std::int32_t check(std::int32_t id) const = 0;
    // Combo boxes and lists: the selected index, -1 for none.
    virtual void selectIndex(std::int32_t id, std::int32_t index) = 0;
    virtual std::int32_t selectedIndex(std::int32_t id) const = 0;
    // Combo boxes: their items, replaced as a whole (nothing selected afterwards).
    virtual void setItemList(std::int32_t id, const std::vector<std::u16string>& items) = 0;
    virtual std::vector<std::u16string> itemList(std::int32_t id) const = 0;
    // Date pickers: the date and time shown, in seconds since 1970 (shown as local time).
    virtual void setItemTime(std::int32_t id, std::int64_t time) = 0;
    virtual std::int64_t itemTime(std::int32_t id) const = 0;
    // Progress bars: the position, 0 to 10000.
    virtual void setItemPos(std::int32_t id, std::int32_t pos) = 0;
    virtual std::int32_t itemPos(std::int32_t id) const = 0;
    virtual void setFocusItem(std::int32_t id) = 0;
    virtual std::int32_t focusItem() const = 0;
    // While blocked, closing the window from its frame (or Alt+F4) does nothing.
    virtual void setCloseBlocked(bool blocked) = 0;
    virtual bool closeBlocked() const = 0;
    // Ends the dialog with this result.
    virtual void endDialog(std::int32_t result) = 0;
};
