/*
 * Runs the page that holds the port, the size limit, the restore-point choice and the schedule.
 * Check boxes and radio buttons are copied to values_ as they are clicked, while the interval, the
 * start date and the time are read from the controls only in getOptions, which lays them over
 * values_. The port and the size leave as plain text for the caller to convert. setOptions has to
 * come before initUI, which fills the controls from values_.
 */
#include "client/core/OptionOthersPageModel.h"

#include "client/core/OptionIds.h"
#include "platform/text/Format.h"
#include "platform/window/PromptService.h"

namespace pw = platform::window;
using namespace option_dialog;

OptionOthersPageModel::OptionOthersPageModel(IDialogItems& items, const DialogPrompt& prompt, Environment environment,
                                             std::function<bool()> useDefaultActions)
    : items_(items), prompt_(prompt), env_(std::move(environment)), useDefaultActions_(std::move(useDefaultActions)) {}

void OptionOthersPageModel::setOptions(const OthersValues& values, std::int32_t taskNo) {
    values_ = values;
    taskNo_ = taskNo;
}

std::vector<std::u16string> OptionOthersPageModel::timeEntries() {
    std::vector<std::u16string> entries;
    // Two entries per hour make entry i stand for i * 30 minutes: 14:30 is entry 29.
    for (int hour = 0; hour < 24; ++hour) {
        entries.push_back(platform::format(u"%02d:00", hour));
        entries.push_back(platform::format(u"%02d:30", hour));
    }
    return entries;
}

std::uint64_t OptionOthersPageModel::decimalValue(const std::u16string& text) {
    // Eighteen digits stay below 10^18, so the value cannot overflow 64 bits; a longer text gives
    // 0.
    if (text.empty() || text.size() > 18) return 0;
    std::uint64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    return value;
}

void OptionOthersPageModel::initUI() {
    items_.setItemText(IDC_OTHERS_PORT, platform::format(u"%u", static_cast<unsigned>(env_.getPort())));
    items_.setItemText(IDC_OTHERS_SIZE, platform::format(u"%llu", static_cast<unsigned long long>(env_.getLimitSize())));
    items_.setItemList(IDC_OTHERS_TIME, timeEntries());
    items_.selectIndex(IDC_OTHERS_TIME, values_.timeIndex);
    items_.setItemText(IDC_OTHERS_INTERVAL, platform::format(u"%d", values_.dayInterval));
    items_.setCheck(IDC_OTHERS_KEEP_RESTORE, values_.keepRestorePoints ? 1 : 0);
    items_.setCheck(IDC_OTHERS_SCHEDULE, values_.scheduleOn ? 1 : 0);
    items_.setItemTime(IDC_OTHERS_START_DATE, values_.scheduleStartDate);
    selectRadio(values_.onceADay);
    enable();
}

void OptionOthersPageModel::selectRadio(std::int32_t onceADay) {
    items_.setCheck(IDC_OTHERS_EVERY_RADIO, onceADay ? 0 : 1);
    items_.setCheck(IDC_OTHERS_ONCE_RADIO, onceADay ? 1 : 0);
}

void OptionOthersPageModel::enable() {
    // Works from values_ and not from the boxes, so a click has to be stored there before this is
    // called.
    const bool scheduled = values_.scheduleOn != 0;
    for (std::int32_t id : {IDC_OTHERS_START_DATE, IDC_OTHERS_EVERY_RADIO, IDC_OTHERS_ONCE_RADIO}) items_.enableItem(id, scheduled);
    const bool every = scheduled && !values_.onceADay;
    items_.enableItem(IDC_OTHERS_TIME, every);
    items_.enableItem(IDC_OTHERS_INTERVAL, every);
}

void OptionOthersPageModel::onCommand(std::int32_t id) {
    switch (id) {
    case IDC_OTHERS_KEEP_RESTORE: {
        if (items_.check(id)) {
            values_.keepRestorePoints = 1;
            break;
        }
        std::int32_t exists = 0;
        // The question comes only when the check succeeds and finds restore points; a failed check
        // clears the choice without asking.
        if (SUCCEEDED(env_.restorePointsExist(static_cast<std::uint32_t>(taskNo_), exists)) && exists &&
            prompt_.show(u"DLG_OPTION_MSG_RESTORE_DELETE", pw::MB_OKCANCEL | pw::MB_ICONQUESTION) != pw::IDOK) {
            // The click has already cleared the box, so a refusal has to tick it again.
            items_.setCheck(id, 1);
            values_.keepRestorePoints = 1;
            break;
        }
        values_.keepRestorePoints = 0;
        break;
    }
    case IDC_OTHERS_SCHEDULE: {
        const std::int32_t on = items_.check(id) ? 1 : 0;
        // Shown only on the change from off to on, and only while the default-action page would
        // still ask.
        if (on && !values_.scheduleOn && !useDefaultActions_())
            prompt_.show(u"DLG_OPTION_SCHEDULE_MSG", pw::MB_OK | pw::MB_ICONINFORMATION);
        values_.scheduleOn = on;
        enable();
        break;
    }
    case IDC_OTHERS_EVERY_LABEL:
    case IDC_OTHERS_ONCE_LABEL:
        // enable() does not disable the labels, so a click on one while the schedule is off has to
        // be ignored here.
        if (!values_.scheduleOn) break;
        [[fallthrough]];
    case IDC_OTHERS_EVERY_RADIO:
    case IDC_OTHERS_ONCE_RADIO:
        values_.onceADay = id == IDC_OTHERS_ONCE_RADIO || id == IDC_OTHERS_ONCE_LABEL ? 1 : 0;
        selectRadio(values_.onceADay);
        enable();
        break;
    default: break;
    }
}

OthersValues OptionOthersPageModel::getOptions() const {
    OthersValues v = values_;
    const std::uint64_t interval = decimalValue(items_.itemText(IDC_OTHERS_INTERVAL));
    // Text that is not a number arrives as 0 and so becomes 1 too.
    v.dayInterval = interval < 1 || interval > 999 ? 1 : static_cast<std::int32_t>(interval);
    v.scheduleStartDate = items_.itemTime(IDC_OTHERS_START_DATE);
    const std::int32_t index = items_.selectedIndex(IDC_OTHERS_TIME);
    v.timeIndex = index >= 0 && index < 48 ? index : 0;
    return v;
}

std::u16string OptionOthersPageModel::portText() const { return items_.itemText(IDC_OTHERS_PORT); }

std::u16string OptionOthersPageModel::sizeText() const { return items_.itemText(IDC_OTHERS_SIZE); }
