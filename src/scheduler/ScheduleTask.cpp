/*
 * Decides from a task's own data and the given time whether it should start now, and starts it
 * through the given starter. A successful start sets lastAction, which the next due test reads, so
 * the task does not start again on the following tick.
 */
#include "scheduler/ScheduleTask.h"

#include <string>

#include "common/log/DebugLog.h"
#include "scheduler/ClientStarter.h"
#include "scheduler/DayCount.h"

namespace {

// Local time from broken-down fields; the system decides whether daylight-saving time applies.
std::time_t localTime(std::tm t) {
    t.tm_isdst = -1;
    return std::mktime(&t);
}

} // namespace

bool CScheduleTask::isDue(std::time_t now) const {
    if (data_.TaskEnable == 0) return false;
    long days = daysSinceDate(data_.startDate, now);
    if (days < 0) return false;
    if (data_.ActionOnceADay == 0) {
        // An interval below 1 counts as 1, which also keeps the modulo from dividing by zero.
        long interval = data_.DayInterval < 1 ? 1 : data_.DayInterval;
        if (days % interval != 0) return false;
        std::tm at{};
        localtime_r(&now, &at);
        at.tm_hour = data_.timeOfDay.tm_hour;
        at.tm_min = data_.timeOfDay.tm_min;
        at.tm_sec = data_.timeOfDay.tm_sec;
        double sinceTime = std::difftime(now, localTime(at));
        if (sinceTime < 0 || sinceTime > 60) return false;
        // With 09:00:00 set, a start at 09:00:05 blocks the task until 09:01:06, after the window
        // has closed at 09:01:00.
        return std::difftime(now, localTime(data_.lastAction)) >= 61;
    }
    // The day difference only has to be nonzero, so a last action dated after today does not hold
    // the task back.
    return std::difftime(now, static_cast<std::time_t>(data_.schedulerStart)) >= 5 &&
           daysSinceDate(data_.lastAction, now) != 0;
}

HRESULT CScheduleTask::ProcessTask(IClientStarter& starter, std::time_t now) {
    std::u16string program, params;
    if (starter.startClient(data_.TaskNo, program, params) != 0)
        return LOG_FAILED(u" (CScheduleTask::ProcessTask)", E_FAIL);
    // A failed start returns before this, so lastAction stays old and a later tick can try again.
    localtime_r(&now, &data_.lastAction);
    char text[26] = {};  // asctime's fixed form
    std::string when = asctime_r(&data_.lastAction, text) ? text : "";
    if (!when.empty() && when.back() == '\n') when.pop_back();
    LOG_INF(u" (CScheduleTask::ProcessTask)", u"Scheduler Triggered: Task %d, Time %s, Command: %s %s %s \r\n ",
            data_.TaskNo, when, program, u" ", params);
    return S_OK;
}
