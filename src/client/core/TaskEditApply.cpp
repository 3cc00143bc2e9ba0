/*
 * Applies an edit or a removal to the task store, the restore points and the scheduler's profile,
 * one after the other. Nothing is rolled back: when a later step fails, the earlier ones stand.
 * For that reason an edit reports its store and schedule results separately.
 */
#include "client/core/TaskEditApply.h"

#include "common/log/DebugLog.h"
#include "engine/restore/RestorePoint.h"
#include "engine/schedule/SchedulerNotifier.h"
#include "engine/taskstore/SyncTaskManager.h"

namespace {

HRESULT writeSchedule(std::uint32_t taskNo, const TaskEditDecisions& decisions) {
    constexpr const char16_t* kMethod = u" (applyTaskEdit)";
    std::u16string path;
    RETURN_IF_FAILED(kMethod, CSchedulerProfile::GetSchedulerSettingsPath(path));
    CSchedulerProfile profile(path);
    // The counter goes first, so it may already be written when the section below fails.
    RETURN_IF_FAILED(kMethod, profile.SetMaxTaskNO(decisions.maxTaskNo));
    RETURN_IF_FAILED(kMethod, profile.SetTaskDataSection(taskNo, decisions.schedule));
    return S_OK;
}

} // namespace

TaskEditOutcome applyTaskEdit(CSyncTaskManager& store, std::int32_t mode, std::u16string_view oldName,
                              const _DUVA_TASK_DATA& task, const TaskEditDecisions& decisions,
                              ISchedulerNotifier& notifier) {
    TaskEditOutcome outcome;
    // Any mode but add takes the update path; oldName matters only there.
    outcome.store = mode == TASK_DIALOG_ADD ? store.addTask(task) : store.updateTask(oldName, task);
    if (FAILED(outcome.store)) {
        LOG_FAILED(u" (applyTaskEdit)", outcome.store);
        return outcome;
    }
    // The mode is tested too, so a set flag has no effect on an add.
    if (mode == TASK_DIALOG_EDIT && decisions.deleteRestorePoints) CRestorePoint::removeRestorePoint(task.taskNo);
    outcome.schedule = writeSchedule(task.taskNo, decisions);
    if (SUCCEEDED(outcome.schedule)) notifier.scheduleChanged();
    return outcome;
}

HRESULT removeTaskEverywhere(CSyncTaskManager& store, std::u16string_view name, std::uint32_t taskNo,
                             ISchedulerNotifier& notifier) {
    constexpr const char16_t* kMethod = u" (removeTaskEverywhere)";
    RETURN_IF_FAILED(kMethod, store.removeTask(name));
    CRestorePoint::removeRestorePoint(taskNo);
    std::u16string path;
    // The task is gone either way; a section left behind names no task file and starts nothing.
    if (SUCCEEDED(LOG_IF_FAILED(kMethod, CSchedulerProfile::GetSchedulerSettingsPath(path))))
        LOG_IF_FAILED(kMethod, CSchedulerProfile(path).removeTask(taskNo, notifier));
    // Success speaks of the store alone; schedule failures above are only logged.
    return S_OK;
}
