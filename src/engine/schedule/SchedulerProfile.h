#pragma once
// The schedule file Tasks/Scheduler.ini in the client's settings folder. The client writes a
// section "Task_<n>" per task and [General] MaxTaskNO; the scheduler reads them and writes back
// each task's LastActionTime. Every write goes through the locked INI functions, so neither
// side loses what the other wrote.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/error/HResult.h"

class ISchedulerNotifier;
struct _SCHEDULE_TASK_DATA;

// What the client writes into a task's section.
struct _SCHEDULE_TASK_VALUES {
    std::uint32_t taskEnable = 0;
    std::uint32_t actionOnceADay = 0;
    std::int32_t dayInterval = 1;     // below 1 is written as 1
    std::int32_t hour = 0;            // local time of day
    std::int32_t minute = 0;
    std::int32_t second = 0;
    // The start date: either years since 1900 with months from 0, or a full year (above 1000)
    // with months from 1.
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 1;
    std::u16string appPath;           // the client program
    std::u16string appParam;          // "/sched <n>"
};

class CSchedulerProfile {
public:
    // `path` is the schedule file, as GetSchedulerSettingsPath gives it.
    explicit CSchedulerProfile(std::u16string path) : path_(std::move(path)) {}

    // <local app data>/BRIMVALE/Duvanel/2.0/Tasks/Scheduler.ini; E_FAIL when the local
    // application-data folder is unknown. Creates nothing.
    static HRESULT GetSchedulerSettingsPath(std::u16string& path);

    // [General] MaxTaskNO: the highest section number the scheduler looks at.
    HRESULT SetMaxTaskNO(std::int32_t value);
    // Writes TaskNo, TaskEnable, ActionOnceADay, DayInterval, ActionTimeInday, StartDate, AppPath
    // and AppParam in that order; the first failed write stops it. Other keys of the section
    // (the scheduler's LastActionTime) stay.
    HRESULT SetTaskDataSection(std::uint32_t taskNo, const _SCHEDULE_TASK_VALUES& values);
    // Removes the whole section of the task.
    HRESULT DelTaskDataSection(std::uint32_t taskNo);
    // Removes the task's section and tells the scheduler to read the file again, so that it
    // stops starting a task that no longer exists.
    HRESULT removeTask(std::uint32_t taskNo, ISchedulerNotifier& notifier);

    // The scheduler's side (SchedulerProfileReader.cpp).
    // [General] MaxTaskNO, 0 when missing.
    std::int32_t GetMaxTaskNO() const;
    // The numbers n of the sections "Task_<n>" the file holds (n written as the writer writes
    // it: decimal, no sign, no leading zero), ascending, each once.
    std::vector<std::int32_t> GetTaskSectionNumbers() const;
    // Reads the section "Task_<taskNo>": S_FALSE when it holds no task (TaskNo 0 or missing),
    // E_FAIL (logged) when a field is missing, empty or malformed or the section names another
    // task number, else 0. `schedulerStart` is stored in the record.
    HRESULT GetTaskDataSection(std::int32_t taskNo, std::int64_t schedulerStart, _SCHEDULE_TASK_DATA& task) const;
    // Writes the task's LastActionTime ("%04d%02d%02d %02d:%02d:%02d", local time).
    HRESULT SetLastActionTime(const std::tm& time, std::int32_t taskNo);

    const std::u16string& path() const { return path_; }

    // "Task_<n>".
    static std::u16string sectionName(std::uint32_t taskNo);

private:
    HRESULT write(const std::u16string& section, std::u16string_view key, std::u16string_view value,
                  const char16_t* method);

    std::u16string path_;
};
