#pragma once
// The table of loaded tasks and the timer's pass over it.
#include <cstdint>
#include <ctime>
#include <vector>

#include "platform/error/HResult.h"
#include "scheduler/ScheduleTask.h"

class CSchedulerProfile;
class IClientStarter;

class CScheduler {
public:
    // Replaces the table with the enabled tasks of sections 0 to [General] MaxTaskNO (none when
    // it is negative), in section order.
    HRESULT LoadTasks(const CSchedulerProfile& profile, std::int64_t schedulerStart);
    // One tick: starts every due task and records the start in the file.
    void SchedulerTimerProc(CSchedulerProfile& profile, IClientStarter& starter, std::time_t now);

    const std::vector<CScheduleTask>& tasks() const { return tasks_; }

private:
    std::vector<CScheduleTask> tasks_;
};
