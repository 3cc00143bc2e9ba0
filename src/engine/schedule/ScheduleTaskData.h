#pragma once
// One task as the scheduler reads it from its section of the schedule file.
#include <cstdint>
#include <ctime>
#include <string>

struct _SCHEDULE_TASK_DATA {
    std::int32_t TaskNo = 0;          // the n of [Task_n]; never 0 in a loaded task
    std::int32_t TaskEnable = 0;
    std::int32_t ActionOnceADay = 0;  // 0: every DayInterval days at the time of day
    std::int32_t DayInterval = 1;     // at least 1
    std::tm timeOfDay{};              // hour, minute and second of ActionTimeInday
    std::tm startDate{};              // year, month and day of StartDate at 00:00:00
    std::tm lastAction{};             // local time of the last start (2000-01-01 when never)
    std::int64_t schedulerStart = 0;  // when this scheduler process started (seconds since 1970)
    std::u16string AppPath;
    std::u16string AppParam;
};
