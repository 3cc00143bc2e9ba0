#pragma once
// One loaded task and its due test. The current time is a parameter, so the test can be run
// for any day and tick.
#include <ctime>

#include "engine/schedule/ScheduleTaskData.h"
#include "platform/error/HResult.h"

class IClientStarter;

class CScheduleTask {
public:
    CScheduleTask() = default;
    explicit CScheduleTask(const _SCHEDULE_TASK_DATA& data) : data_(data) {}

    // Interval mode: on every DayInterval-th day from the start date, within the minute after
    // the time of day, and at least 61 seconds after the last start. Once-a-day mode: once the
    // scheduler has run 5 seconds, on any day without a start yet.
    bool isDue(std::time_t now) const;
    // Starts the client; on success the last action becomes `now`. E_FAIL (logged) otherwise.
    HRESULT ProcessTask(IClientStarter& starter, std::time_t now);

    const _SCHEDULE_TASK_DATA& data() const { return data_; }

private:
    _SCHEDULE_TASK_DATA data_;
};
