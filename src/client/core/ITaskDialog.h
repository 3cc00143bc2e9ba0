#pragma once
// The task dialog as the UI manager runs it: set up for adding or editing, run modally, then
// read back. The dialog decides but writes nothing: storing the task, removing restore points
// and writing the schedule are the UI manager's, in that order.
#include <cstdint>

#include "client/core/UiTaskRecords.h"
#include "engine/schedule/SchedulerProfile.h"
#include "platform/error/HResult.h"

enum : std::int32_t { TASK_DIALOG_ADD = 1, TASK_DIALOG_EDIT = 2 };

// What an OK of the task dialog decided besides the task's settings.
struct TaskEditDecisions {
    bool deleteRestorePoints = false;     // the user agreed to drop the task's restore points
    std::int32_t maxTaskNo = 0;           // [General] MaxTaskNO of the schedule file
    _SCHEDULE_TASK_VALUES schedule;       // the task's section of the schedule file
};

class ITaskDialog {
public:
    virtual ~ITaskDialog() = default;
    // Mode TASK_DIALOG_ADD or TASK_DIALOG_EDIT, the info to start from and the task counter
    // the caller read; E_FAIL for any other mode.
    virtual HRESULT setup(std::int32_t mode, const _UI_TASK_INFO& info, std::int32_t counter) = 0;
    // IDOK or IDCANCEL.
    virtual int doModal() = 0;
    // After IDOK: the task's settings and the decisions.
    virtual const _UI_TASK_INFO& info() const = 0;
    virtual const TaskEditDecisions& decisions() const = 0;
};
