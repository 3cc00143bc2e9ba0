#pragma once
// The logic of the options sheet, without a window toolkit: it hands a task's options to the
// filter page of the task's data type, the default-action page and the page of other
// settings, and on OK collects them back. The OK also writes the two settings of the program
// the sheet shows, the network port and the size limit of the restore points; one that cannot
// be written is shown with its code and the sheet stays open.
#include <cstdint>
#include <functional>
#include <memory>

#include "client/core/DialogPrompt.h"
#include "client/core/OptionDefaultPageModel.h"
#include "client/core/OptionEmailPageModel.h"
#include "client/core/OptionFilePageModel.h"
#include "client/core/OptionOthersPageModel.h"
#include "client/core/UiTaskRecords.h"
#include "platform/error/HResult.h"
#include "platform/window/WindowHandle.h"
#include "ui/core/DialogStrings.h"
#include "ui/core/IDialogItems.h"

class OptionsModel {
public:
    // Empty members: the program's own settings, restore points and clock.
    struct Environment {
        std::function<std::uint16_t()> getPort;
        std::function<HRESULT(std::int64_t)> setPort;
        std::function<std::uint64_t()> getLimitSize;
        std::function<HRESULT(std::uint64_t)> setLimitSize;
        std::function<HRESULT(std::uint32_t taskNo, std::int32_t& exists)> restorePointsExist;
        std::function<std::int64_t()> now;
    };

    // The sheet's items (to end it) and each page's; of the two filter pages the one of the
    // task's data type is used.
    OptionsModel(IDialogItems& sheet, IDialogItems& filePage, IDialogItems& mailPage, IDialogItems& defaultPage,
                 IDialogItems& othersPage, platform::window::WindowHandle owner, Environment environment = {});
    ~OptionsModel();

    // A task whose options were never set: everything off, a day interval of 1, every date
    // and the time of day now.
    void setDefaultOptions(std::int32_t dataType, std::int32_t taskNo);
    void setOptions(std::int32_t dataType, std::int32_t taskNo, const _UI_TASK_OPTIONS& options);
    // Each page's fields into its controls.
    HRESULT initUI();

    std::int32_t dataType() const { return dataType_; }
    OptionFilePageModel* filePage() { return filePage_.get(); }
    OptionEmailPageModel* mailPage() { return mailPage_.get(); }
    OptionDefaultPageModel& defaultPage() { return defaultPage_; }
    OptionOthersPageModel& othersPage() { return othersPage_; }

    // Writes the port and the size limit, collects the options and ends the sheet with IDOK
    // (true). A port or size that cannot be written keeps the sheet open.
    bool onOK();
    void onCancel();
    // After OK: the task's options.
    const _UI_TASK_OPTIONS& options() const { return options_; }

    // The time list's index of a time of day: its local (hour * 60 + minute) / 30.
    static std::int32_t timeIndexOf(std::int64_t timeOfDay);
    // Today (the local date of `now`) at index * 30 minutes, seconds 0, daylight saving as the
    // local time zone has it on that day.
    static std::int64_t timeOfDayAt(std::int64_t now, std::int32_t index);

private:
    std::int64_t now() const;
    HRESULT writePort();
    HRESULT writeLimitSize();

    IDialogItems& sheet_;
    IDialogItems& fileItems_;
    IDialogItems& mailItems_;
    Environment env_;
    DialogStrings strings_;
    DialogPrompt prompt_;
    std::int32_t dataType_ = 1;
    std::int32_t taskNo_ = 0;
    _UI_TASK_OPTIONS options_;
    std::unique_ptr<OptionFilePageModel> filePage_;
    std::unique_ptr<OptionEmailPageModel> mailPage_;
    OptionDefaultPageModel defaultPage_;
    OptionOthersPageModel othersPage_;
};
