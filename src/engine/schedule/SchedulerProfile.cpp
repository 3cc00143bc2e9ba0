/*
 * Writes the client's part of the schedule file and works out where that file lies. Setters format
 * their values to text and pass them to write, which stores one key per call and logs a failure
 * under the caller's name. Deleting a section goes to the INI function directly, and removeTask
 * adds the notification.
 */
#include "engine/schedule/SchedulerProfile.h"

#include "common/ProductNames.h"
#include "common/log/DebugLog.h"
#include "engine/schedule/SchedulerNotifier.h"
#include "platform/folders/KnownFolders.h"
#include "platform/ini/IniFile.h"
#include "platform/path/Path.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"

namespace {

// The reader spells this section name out itself, so a change here must be made there too.
constexpr std::u16string_view kGeneral = u"General";

} // namespace

HRESULT CSchedulerProfile::GetSchedulerSettingsPath(std::u16string& path) {
    std::string appData = platform::localAppDataFolder();
    if (appData.empty()) return LOG_FAILED(u" (CSchedulerProfile::GetSchedulerSettingsPath)", E_FAIL);
    std::u16string p = platform::fromUtf8(appData);
    for (const char* part : {product::kMaker, product::kClientProduct, product::kVersionFolder, "Tasks", "Scheduler.ini"})
        p = platform::path::join(p, platform::fromUtf8(part));
    path = std::move(p);
    return S_OK;
}

std::u16string CSchedulerProfile::sectionName(std::uint32_t taskNo) {
    return platform::format(u"%s%d", u"Task_", taskNo);
}

HRESULT CSchedulerProfile::write(const std::u16string& section, std::u16string_view key, std::u16string_view value,
                                 const char16_t* method) {
    if (platform::ini::writeString(platform::toUtf8(path_), section, key, value) != 0)
        return LOG_FAILED(method, E_FAIL);
    return S_OK;
}

HRESULT CSchedulerProfile::SetMaxTaskNO(std::int32_t value) {
    return write(std::u16string(kGeneral), u"MaxTaskNO", platform::format(u"%d", value),
                 u" (CSchedulerProfile::SetMaxTaskNO)");
}

HRESULT CSchedulerProfile::SetTaskDataSection(std::uint32_t taskNo, const _SCHEDULE_TASK_VALUES& v) {
    const char16_t* method = u" (CSchedulerProfile::SetTaskDataSection)";
    // Both accepted date forms are brought to tm's counting: year 2024 with month 3 becomes 124
    // and 2, the same as a caller passing 124 and 2. The formatting below adds the offsets back
    // and gives "202403" plus the day.
    std::int32_t year = v.year;
    std::int32_t month = v.month;
    if (year > 1000) {  // a full year with months from 1
        year -= 1900;
        month -= 1;
    }
    const std::u16string section = sectionName(taskNo);
    const std::u16string values[][2] = {
        {u"TaskNo", platform::format(u"%d", taskNo)},
        {u"TaskEnable", platform::format(u"%d", v.taskEnable)},
        {u"ActionOnceADay", platform::format(u"%d", v.actionOnceADay)},
        {u"DayInterval", platform::format(u"%d", v.dayInterval < 1 ? 1 : v.dayInterval)},
        {u"ActionTimeInday", platform::format(u"%02d:%02d:%02d", v.hour, v.minute, v.second)},
        {u"StartDate", platform::format(u"%04d%02d%02d", year + 1900, month + 1, v.day)},
        {u"AppPath", v.appPath},
        {u"AppParam", v.appParam},
    };
    // Keys written before a failure stay in the file, so a failed call can leave a section with
    // old and new values mixed.
    for (const auto& kv : values) {
        HRESULT hr = write(section, kv[0], kv[1], method);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CSchedulerProfile::DelTaskDataSection(std::uint32_t taskNo) {
    // No key and no value: the INI function then drops the section as a whole.
    if (platform::ini::writeString(platform::toUtf8(path_), sectionName(taskNo), std::nullopt, std::nullopt) != 0)
        return LOG_FAILED(u" (CSchedulerProfile::DelTaskDataSection)", E_FAIL);
    return S_OK;
}

HRESULT CSchedulerProfile::removeTask(std::uint32_t taskNo, ISchedulerNotifier& notifier) {
    // The section must be gone before the notification, or the scheduler would read the task
    // again. When the deletion fails, the scheduler is not told.
    RETURN_IF_FAILED(u" (CSchedulerProfile::removeTask)", DelTaskDataSection(taskNo));
    notifier.scheduleChanged();
    return S_OK;
}
