#pragma once
// The preview's way to the engine: the main window's UI manager over a copy of its task
// entries, taken when the preview opens.
#include <vector>

#include "client/core/PreviewHost.h"
#include "client/core/UiTaskRecords.h"

class CUIManager;

class UIManagerPreviewHost : public IPreviewHost {
public:
    UIManagerPreviewHost(CUIManager& ui, std::vector<_UI_TASK_ENTRY> entries);

    HRESULT startPreview(CInterface* previewWindow) override;
    HRESULT resumeSync() override;
    CSyncManager& syncManager() override;

private:
    CUIManager& ui_;
    std::vector<_UI_TASK_ENTRY> entries_;
};
