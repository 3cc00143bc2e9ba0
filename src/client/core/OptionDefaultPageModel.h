#pragma once
// The default-action page of the options sheet: whether to act without asking, and then
// whether to delete items found only in the target and to overwrite newer target items. Mail
// tasks never offer the overwrite: its box is hidden and shows 0, and the task's flag is kept.
#include <cstdint>

#include "ui/core/IDialogItems.h"

class OptionDefaultPageModel {
public:
    explicit OptionDefaultPageModel(IDialogItems& items) : items_(items) {}

    void setFlags(std::int32_t useDefaultActions, std::int32_t deleteRedundant, std::int32_t overwriteNewer,
                  std::int32_t dataType);
    void initUI();
    // A box clicked: its flag follows at once, and the enabling.
    void onCommand(std::int32_t id);

    std::int32_t useDefaultActions() const { return useDefault_; }
    std::int32_t deleteRedundant() const { return delete_; }
    std::int32_t overwriteNewer() const { return overwrite_; }

private:
    bool isMail() const { return dataType_ == 2; }
    void enable();

    IDialogItems& items_;
    std::int32_t useDefault_ = 0;
    std::int32_t delete_ = 0;
    std::int32_t overwrite_ = 0;
    std::int32_t dataType_ = 1;
};
