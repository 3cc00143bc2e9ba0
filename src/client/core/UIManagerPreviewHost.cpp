/*
 * Forwards the preview's start, resume and engine access to the UI manager, starting it over the
 * task entries this object took in and keeps.
 */
#include "client/core/UIManagerPreviewHost.h"

#include "client/core/UIManager.h"

UIManagerPreviewHost::UIManagerPreviewHost(CUIManager& ui, std::vector<_UI_TASK_ENTRY> entries)
    : ui_(ui), entries_(std::move(entries)) {}

HRESULT UIManagerPreviewHost::startPreview(CInterface* previewWindow) { return ui_.startPreview(entries_, previewWindow); }

HRESULT UIManagerPreviewHost::resumeSync() { return ui_.resumeSync(); }

CSyncManager& UIManagerPreviewHost::syncManager() { return ui_.syncManager(); }
