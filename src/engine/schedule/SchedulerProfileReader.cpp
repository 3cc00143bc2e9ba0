// The scheduler's side of the schedule file: reading task sections and writing back the time
// of each start.
#include "engine/schedule/SchedulerProfile.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/log/DebugLog.h"
#include "engine/schedule/ScheduleTaskData.h"
#include "engine/schedule/ScheduleTimeText.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Utf.h"

std::int32_t CSchedulerProfile::GetMaxTaskNO() const {
    // A missing file, section or key cannot be told from a stored 0 here.
    return platform::ini::getInt(platform::toUtf8(path_), u"General", u"MaxTaskNO", 0);
}

std::vector<std::int32_t> CSchedulerProfile::GetTaskSectionNumbers() const {
    constexpr std::u16string_view kPrefix = u"Task_";
    std::vector<std::int32_t> numbers;
    for (const std::u16string& name : platform::ini::sectionNames(platform::toUtf8(path_))) {
        // Section names compare without regard to case, as a read by name would find them.
        if (name.size() <= kPrefix.size() || !platform::equalsNoCase(name.substr(0, kPrefix.size()), kPrefix)) continue;
        // Only the writer's own spelling counts, because the number is later turned back into a
        // section name: "Task_7" is taken, "Task_07" would be looked up as "Task_7" and is
        // skipped.
        std::u16string_view digits = std::u16string_view(name).substr(kPrefix.size());
        // INT32_MAX has ten digits. The limit keeps `n` below 10,000,000,000, so the 64-bit sum
        // cannot overflow before the range test further down.
        if (digits.size() > 10 || (digits.size() > 1 && digits[0] == u'0')) continue;
        std::int64_t n = 0;
        bool plain = true;
        for (char16_t c : digits) {
            if (c < u'0' || c > u'9') {
                plain = false;
                break;
            }
            n = n * 10 + (c - u'0');
        }
        if (plain && n <= INT32_MAX) numbers.push_back(static_cast<std::int32_t>(n));
    }
    // unique removes only neighbours that are equal, so the sort must come first. "Task_3" and
    // "task_3" both give 3 and end up as one entry.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

HRESULT CSchedulerProfile::GetTaskDataSection(std::int32_t taskNo, std::int64_t schedulerStart,
                                              _SCHEDULE_TASK_DATA& task) const {
    const char16_t* method = u" (CSchedulerProfile::GetTaskDataSection)";
    auto fail = [&] { return LOG_FAILED(method, E_FAIL); };
    // The record is reset before anything is read, so nothing of an earlier task remains. After a
    // failure it holds the fields read so far and must not be used.
    task = _SCHEDULE_TASK_DATA{};
    task.schedulerStart = schedulerStart;
    if (taskNo < 0) return fail();

    const std::string file = platform::toUtf8(path_);
    const std::u16string section = sectionName(static_cast<std::uint32_t>(taskNo));
    auto text = [&](std::u16string_view key) { return platform::ini::readString(file, section, key); };
    auto number = [&](std::u16string_view key) { return platform::ini::getInt(file, section, key, 0); };

    task.TaskNo = number(u"TaskNo");
    // S_FALSE is a success code: FAILED does not catch it, and a caller has to compare for it to
    // notice an empty section.
    if (task.TaskNo == 0) return S_FALSE;
    // A section that names another task would have its start time written into that task.
    if (task.TaskNo != taskNo) return fail();
    task.TaskEnable = number(u"TaskEnable");
    task.ActionOnceADay = number(u"ActionOnceADay");
    task.DayInterval = number(u"DayInterval");
    // Also covers a missing key, which number returns as 0.
    if (task.DayInterval <= 0) task.DayInterval = 1;

    std::optional<std::u16string> v = text(u"ActionTimeInday");
    if (!v || !parseScheduleTimeOfDay(*v, task.timeOfDay)) return fail();
    v = text(u"StartDate");
    if (!v || !parseScheduleDate(*v, task.startDate)) return fail();
    v = text(u"LastActionTime");
    // A task that was never started has no LastActionTime and gets the early default date. A text
    // that is there but malformed fails the whole task instead.
    if (v && !v->empty()) {
        if (!parseScheduleDateTime(*v, task.lastAction)) return fail();
    } else {
        parseScheduleDateTime(u"20000101 00:00:00", task.lastAction);
    }
    v = text(u"AppPath");
    // Read and shown, never run (the scheduler starts its own client): the file's default.
    task.AppPath = v ? *v : std::u16string(u"DuvaUtil.exe");
    // The default stands in for a missing key only; a key that is present but empty fails.
    if (task.AppPath.empty()) return fail();
    task.AppParam = text(u"AppParam").value_or(u"");
    if (task.AppParam.empty()) return fail();
    return S_OK;
}

HRESULT CSchedulerProfile::SetLastActionTime(const std::tm& time, std::int32_t taskNo) {
    // The number is tested first, so a zero or negative one writes nothing. The text has the form
    // parseScheduleDateTime accepts, so the next load can read it back.
    if (taskNo <= 0 ||
        platform::ini::writeString(platform::toUtf8(path_), sectionName(static_cast<std::uint32_t>(taskNo)),
                                   u"LastActionTime", formatScheduleDateTime(time)) != 0) {
        return LOG_FAILED(u" (CSchedulerProfile::SetLastActionTime)", E_FAIL);
    }
    return S_OK;
}
