/*
 * Carries a task's options into the pages of the options sheet and back. setOptions or
 * setDefaultOptions fills options_, initUI spreads it over the page models and creates the one
 * filter page that fits the data type, and onOK reads the pages back into options_ before it ends
 * the sheet. The port and the size limit bypass options_ and go through the environment's
 * functions. Cancel ends the sheet without touching options_.
 */
#include "client/core/OptionsModel.h"

#include <ctime>

#include "common/log/DebugLog.h"
#include "engine/restore/RestorePoint.h"
#include "net/ClientPort.h"
#include "platform/window/PromptService.h"

namespace pw = platform::window;

namespace {

// Fills each empty settings function with the program's own. The clock is left alone, because
// now() falls back to the system time by itself.
OptionsModel::Environment withDefaults(OptionsModel::Environment env) {
    if (!env.getPort) env.getPort = getClientPort;
    if (!env.setPort) env.setPort = setClientPort;
    if (!env.getLimitSize) env.getLimitSize = CRestorePoint::getLimitSize;
    if (!env.setLimitSize) env.setLimitSize = CRestorePoint::setLimitSize;
    if (!env.restorePointsExist) env.restorePointsExist = CRestorePoint::checkRestorePointExist;
    return env;
}

std::tm localTime(std::int64_t t) {
    std::tm tm{};
    const std::time_t tt = static_cast<std::time_t>(t);
    localtime_r(&tt, &tm);
    return tm;
}

} // namespace

// The page of other settings uses env_, prompt_ and defaultPage_, so these members must stay
// declared before it; members are initialised in declaration order.
OptionsModel::OptionsModel(IDialogItems& sheet, IDialogItems& filePage, IDialogItems& mailPage,
                           IDialogItems& defaultPage, IDialogItems& othersPage, pw::WindowHandle owner,
                           Environment environment)
    : sheet_(sheet), fileItems_(filePage), mailItems_(mailPage), env_(withDefaults(std::move(environment))), strings_(u"DLG_OPTION"),
      prompt_(strings_, owner), defaultPage_(defaultPage),
      othersPage_(othersPage, prompt_, {env_.getPort, env_.getLimitSize, env_.restorePointsExist},
                  [this] { return defaultPage_.useDefaultActions() != 0; }) {}

OptionsModel::~OptionsModel() = default;

std::int64_t OptionsModel::now() const {
    return env_.now ? env_.now() : static_cast<std::int64_t>(std::time(nullptr));
}

void OptionsModel::setDefaultOptions(std::int32_t dataType, std::int32_t taskNo) {
    setOptions(dataType, taskNo, defaultTaskOptions(now()));
}

void OptionsModel::setOptions(std::int32_t dataType, std::int32_t taskNo, const _UI_TASK_OPTIONS& options) {
    dataType_ = dataType;
    taskNo_ = taskNo;
    options_ = options;
}

std::int32_t OptionsModel::timeIndexOf(std::int64_t timeOfDay) {
    const std::tm tm = localTime(timeOfDay);
    // 14:45 is minute 885 of the day and gives 29, the entry 14:30; the remainder is dropped.
    return (tm.tm_hour * 60 + tm.tm_min) / 30;
}

std::int64_t OptionsModel::timeOfDayAt(std::int64_t now, std::int32_t index) {
    std::tm tm = localTime(now);
    // Index 29 gives hour 14 and minute 30.
    tm.tm_hour = index / 2;
    tm.tm_min = (index % 2) * 30;
    tm.tm_sec = 0;
    // The flag copied from `now` could be wrong at the new hour on a day when the clocks change,
    // so mktime is left to work it out.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

HRESULT OptionsModel::initUI() {
    const _UI_TASK_OPTIONS& o = options_;
    defaultPage_.setFlags(o.useDefaultActions, o.deleteRedundant, o.overwriteNewer, dataType_);
    OthersValues others;
    others.keepRestorePoints = o.keepRestorePoints;
    others.scheduleOn = o.scheduleOn;
    others.dayInterval = o.dayInterval;
    others.scheduleStartDate = o.scheduleStartDate;
    others.onceADay = o.onceADay;
    others.timeIndex = timeIndexOf(o.timeOfDay);
    othersPage_.setOptions(others, taskNo_);
    const DateFilter dates{o.dateFilterOn, o.lowerBoundOn, o.lowerDate, o.upperBoundOn, o.upperDate};
    // Both are dropped first so that at most one filter page exists; onOK tells the kind of task
    // by which pointer is set.
    filePage_.reset();
    mailPage_.reset();
    // A mail task keeps its subject filter in the fields that hold the name patterns of a file
    // task.
    if (dataType_ == 2) {
        mailPage_ = std::make_unique<OptionEmailPageModel>(mailItems_);
        mailPage_->setFilter(MailFilter{o.nameFilterOn, o.patternList, o.senderFilterOn, o.senderList, dates});
        mailPage_->initUI();
    } else {
        filePage_ = std::make_unique<OptionFilePageModel>(fileItems_);
        filePage_->setFilter(FileFilter{o.nameFilterOn, o.patternList, o.attributeFilterOn, o.attributeMask, dates});
        filePage_->initUI();
    }
    defaultPage_.initUI();
    othersPage_.initUI();
    return S_OK;
}

HRESULT OptionsModel::writePort() {
    const std::uint64_t typed = OptionOthersPageModel::decimalValue(othersPage_.portText());
    // Empty or 0 keeps the port in force: nothing to write.
    if (typed == 0 || typed == env_.getPort()) return S_OK;
    return LOG_IF_FAILED(u" (COptionDialog::OnOK)", env_.setPort(static_cast<std::int64_t>(typed)));
}

HRESULT OptionsModel::writeLimitSize() {
    const std::u16string text = othersPage_.sizeText();
    if (text.empty()) return S_OK;
    const std::uint64_t megabytes = OptionOthersPageModel::decimalValue(text);
    if (megabytes == env_.getLimitSize()) return S_OK;
    return LOG_IF_FAILED(u" (COptionDialog::OnOK)", env_.setLimitSize(megabytes));
}

bool OptionsModel::onOK() {
    // The settings are written before options_ is touched, so a failure leaves the task's options
    // as they were. A port already written stays written when the size limit then fails.
    HRESULT hr = writePort();
    if (SUCCEEDED(hr)) hr = writeLimitSize();
    if (FAILED(hr)) {
        prompt_.showError(hr);
        return false;
    }
    const OthersValues others = othersPage_.getOptions();
    _UI_TASK_OPTIONS& o = options_;
    o.keepRestorePoints = others.keepRestorePoints;
    o.scheduleOn = others.scheduleOn;
    o.dayInterval = others.dayInterval;
    o.scheduleStartDate = others.scheduleStartDate;
    o.onceADay = others.onceADay;
    // The stored time carries today's date, but timeIndexOf uses only its hour and minute.
    o.timeOfDay = timeOfDayAt(now(), others.timeIndex);
    o.useDefaultActions = defaultPage_.useDefaultActions();
    o.deleteRedundant = defaultPage_.deleteRedundant();
    o.overwriteNewer = defaultPage_.overwriteNewer();
    DateFilter dates;
    // Only the fields of the page in use are replaced: a mail task keeps its attribute filter as
    // it was set, a file task its sender filter.
    if (mailPage_) {
        const MailFilter f = mailPage_->getFilter();
        o.nameFilterOn = f.subjectFilterOn;
        o.patternList = f.subject;
        o.senderFilterOn = f.senderFilterOn;
        o.senderList = f.senders;
        dates = f.dates;
    } else if (filePage_) {
        const FileFilter f = filePage_->getFilter();
        o.nameFilterOn = f.nameFilterOn;
        o.patternList = f.patterns;
        o.attributeFilterOn = f.attributeFilterOn;
        o.attributeMask = f.attributeMask;
        dates = f.dates;
    }
    o.dateFilterOn = dates.on;
    o.lowerBoundOn = dates.lowerOn;
    o.lowerDate = dates.lowerDate;
    o.upperBoundOn = dates.upperOn;
    o.upperDate = dates.upperDate;
    sheet_.endDialog(pw::IDOK);
    return true;
}

void OptionsModel::onCancel() { sheet_.endDialog(pw::IDCANCEL); }
