#pragma once
// A preview host over an engine and a copy of task records, for a preview opened without the
// main window's UI manager.
#include <vector>

#include "client/core/PreviewHost.h"
#include "common/records/TaskData.h"

class EnginePreviewHost : public IPreviewHost {
public:
    EnginePreviewHost(CSyncManager& engine, std::vector<_DUVA_TASK_DATA> tasks);

    // E_FAIL when no record is enabled (nothing reaches the engine), else the engine's start.
    HRESULT startPreview(CInterface* previewWindow) override;
    HRESULT resumeSync() override;
    CSyncManager& syncManager() override { return engine_; }

private:
    CSyncManager& engine_;
    std::vector<_DUVA_TASK_DATA> tasks_;
};
