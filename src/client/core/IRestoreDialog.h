#pragma once
// The restore dialog as the UI manager opens it for one task.
#include <cstdint>

#include "common/records/TaskData.h"
#include "platform/error/HResult.h"

class CSyncManager;

class IRestoreDialog {
public:
    virtual ~IRestoreDialog() = default;
    // The task to restore, the engine that runs the restore, and the task's number.
    virtual HRESULT setTaskInfo(const _DUVA_TASK_DATA& task, CSyncManager& syncManager, std::uint32_t taskNo) = 0;
    // IDOK or IDCANCEL.
    virtual int doModal() = 0;
};
