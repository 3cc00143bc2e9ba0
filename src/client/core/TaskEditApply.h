#pragma once
// Carrying out an OK of the task dialog, and a removal, in an order that never leaves the
// schedule or the restore points ahead of the task store: the store first; only once it holds
// the task are restore points removed, the schedule section written and the scheduler told.
#include <string_view>

#include "client/core/ITaskDialog.h"
#include "common/records/TaskData.h"
#include "platform/error/HResult.h"

class CSyncTaskManager;
class ISchedulerNotifier;

struct TaskEditOutcome {
    HRESULT store = S_OK;      // the store's result; on failure nothing else was done
    HRESULT schedule = S_OK;   // writing the schedule section, after the task was stored
};

// Stores the task (added, or updated from `oldName`), then removes its restore points when
// decided (edits only), writes [General] MaxTaskNO and the task's section, and tells the
// scheduler once the section is written.
TaskEditOutcome applyTaskEdit(CSyncTaskManager& store, std::int32_t mode, std::u16string_view oldName,
                              const _DUVA_TASK_DATA& task, const TaskEditDecisions& decisions,
                              ISchedulerNotifier& notifier);

// Removes the task from the store; only then its restore points and its schedule section, and
// tells the scheduler, so that it stops starting the task. A store failure changes nothing.
HRESULT removeTaskEverywhere(CSyncTaskManager& store, std::u16string_view name, std::uint32_t taskNo,
                             ISchedulerNotifier& notifier);
