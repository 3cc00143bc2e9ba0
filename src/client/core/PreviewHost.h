#pragma once
// What the preview dialog needs of the main window's UI manager: starting the preview over
// the main window's task entries, letting a paused worker go on, and the engine itself.
#include "platform/error/HResult.h"

class CInterface;
class CSyncManager;

class IPreviewHost {
public:
    virtual ~IPreviewHost() = default;
    // Starts a preview of the enabled tasks with `previewWindow` as the preview window.
    virtual HRESULT startPreview(CInterface* previewWindow) = 0;
    // Sets the engine's pause event.
    virtual HRESULT resumeSync() = 0;
    virtual CSyncManager& syncManager() = 0;
};
