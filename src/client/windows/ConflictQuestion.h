#pragma once
// The conflict questions a run asks on the engine's worker thread (the bodies of the main
// window's confirmDelete and confirmOverwrite and the preview's confirmPreviewDelete and
// confirmPreviewOverwrite). The question opens over `owner` on the window thread while the
// worker waits; when the call returns, the answer is in the record.
#include "engine/interfaces/ConflictRecords.h"
#include "platform/error/HResult.h"
#include "platform/window/WindowHandle.h"

HRESULT askDeleteQuestion(platform::window::WindowHandle owner, _DUVA_DELETE_CONFLICT* record);
HRESULT askOverwriteQuestion(platform::window::WindowHandle owner, _DUVA_OVERWRITE_CONFLICT* record);
