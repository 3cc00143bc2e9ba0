#pragma once
// The options sheet's page of other settings: the network port and the backup size (settings
// of the program, written by the sheet's OK), the task's restore points and its schedule.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/core/DialogPrompt.h"
#include "platform/error/HResult.h"
#include "ui/core/IDialogItems.h"

struct OthersValues {
    std::int32_t keepRestorePoints = 0;
    std::int32_t scheduleOn = 0;
    std::int32_t dayInterval = 1;
    std::int64_t scheduleStartDate = 0;
    std::int32_t onceADay = 0;
    std::int32_t timeIndex = 0;      // 0 to 47: the half hour of the day
};

class OptionOthersPageModel {
public:
    struct Environment {
        std::function<std::uint16_t()> getPort;
        std::function<std::uint64_t()> getLimitSize;   // megabytes
        std::function<HRESULT(std::uint32_t taskNo, std::int32_t& exists)> restorePointsExist;
    };

    // `useDefaultActions` tells whether the default-action page acts without asking.
    OptionOthersPageModel(IDialogItems& items, const DialogPrompt& prompt, Environment environment,
                          std::function<bool()> useDefaultActions);

    void setOptions(const OthersValues& values, std::int32_t taskNo);
    void initUI();
    // A box, a radio button or a radio button's label clicked.
    void onCommand(std::int32_t id);

    // The task's values as the page holds them: an interval outside 1 to 999 becomes 1.
    OthersValues getOptions() const;
    std::u16string portText() const;
    std::u16string sizeText() const;

    // "00:00", "00:30" ... "23:30".
    static std::vector<std::u16string> timeEntries();
    // The decimal value of a field's text; 0 when it is empty or not a number.
    static std::uint64_t decimalValue(const std::u16string& text);

private:
    void enable();
    void selectRadio(std::int32_t onceADay);

    IDialogItems& items_;
    const DialogPrompt& prompt_;
    Environment env_;
    std::function<bool()> useDefaultActions_;
    OthersValues values_;
    std::int32_t taskNo_ = 0;
};
