#pragma once
// The table of loaded tasks and the timer's pass over it.
#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

#include "platform/error/HResult.h"
#include "scheduler/ScheduleTask.h"

class CSchedulerProfile;
class IClientStarter;

class CScheduler {
public:
    // Replaces the table with the enabled tasks of sections 0 to [General] MaxTaskNO (none when
    // it is negative), in section order. Only the sections the file holds are read: never a
    // count taken from the file. `interrupted` is asked before each section; when it says so,
    // the loading stops with E_ABORT and the table keeps what was loaded.
    HRESULT LoadTasks(const CSchedulerProfile& profile, std::int64_t schedulerStart,
                      const std::function<bool()>& interrupted = {});
    // One tick: starts every due task and records the start in the file.
    void SchedulerTimerProc(CSchedulerProfile& profile, IClientStarter& starter, std::time_t now);

    const std::vector<CScheduleTask>& tasks() const { return tasks_; }

private:
    std::vector<CScheduleTask> tasks_;
};
