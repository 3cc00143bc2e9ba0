/*
 * Starts previews from its own copy of the task records and resumes by setting the pause event.
 */
#include "client/core/EnginePreviewHost.h"

#include <algorithm>

#include "engine/syncmgr/RunValues.h"
#include "engine/syncmgr/SyncManager.h"

EnginePreviewHost::EnginePreviewHost(CSyncManager& engine, std::vector<_DUVA_TASK_DATA> tasks)
    : engine_(engine), tasks_(std::move(tasks)) {}

HRESULT EnginePreviewHost::startPreview(CInterface* previewWindow) {
    // none_of is also true for an empty list, so having no tasks gives E_FAIL too.
    if (std::none_of(tasks_.begin(), tasks_.end(), [](const _DUVA_TASK_DATA& t) { return t.enabled != 0; }))
        return E_FAIL;
    return engine_.startPreview(previewWindow, tasks_);
}

HRESULT EnginePreviewHost::resumeSync() {
    // Without a pause event nothing is set and the result is still S_OK.
    if (auto ev = pauseEvent()) ev->set();
    return S_OK;
}
