/*
 * Keeps the enabled tasks in memory and walks them on each tick. Loading rebuilds the table from
 * the profile. A tick starts what is due and writes the start time back to the profile, because
 * the copy in memory is dropped by the next load.
 */
#include "scheduler/Scheduler.h"

#include "common/log/DebugLog.h"
#include "engine/schedule/SchedulerProfile.h"

HRESULT CScheduler::LoadTasks(const CSchedulerProfile& profile, std::int64_t schedulerStart,
                              const std::function<bool()>& interrupted) {
    tasks_.clear();
    const std::int32_t maxTaskNo = profile.GetMaxTaskNO();
    // The sections of 0 to MaxTaskNO that are there (a negative MaxTaskNO reads none): a huge
    // MaxTaskNO costs nothing.
    for (std::int32_t n : profile.GetTaskSectionNumbers()) {
        // Leaving the loop instead of skipping relies on the section numbers coming in ascending
        // order.
        if (n > maxTaskNo) break;
        if (interrupted && interrupted()) return LOG_FAILED(u" (CScheduler::LoadTasks)", E_ABORT);
        _SCHEDULE_TASK_DATA data;
        if (profile.GetTaskDataSection(n, schedulerStart, data) == S_OK && data.TaskEnable != 0)
            tasks_.emplace_back(data);
    }
    LOG_INF(u" (CScheduler::LoadTasks)", u"Load Scheduler Tasks, Valid tasks number: %d \r\n ",
            static_cast<int>(tasks_.size()));
    return S_OK;
}

void CScheduler::SchedulerTimerProc(CSchedulerProfile& profile, IClientStarter& starter, std::time_t now) {
    for (auto& task : tasks_) {
        // The task is asked first, and a failed start records nothing.
        if (task.isDue(now) && SUCCEEDED(task.ProcessTask(starter, now)))
            profile.SetLastActionTime(task.data().lastAction, task.data().TaskNo);
    }
}
