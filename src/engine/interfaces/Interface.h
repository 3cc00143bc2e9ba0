#pragma once
// What the engine's workers need of a window that takes part in a run: the conflict questions
// (asked on the worker thread; the window answers in the record before it returns and never
// waits for the worker) and the handle to post the run's messages to. The other slots are the
// dialogs' own, called from their message handlers. Every slot does nothing and returns 0
// unless a window overrides it.
#include <cstdint>
#include <string>

#include "common/records/SyncPair.h"
#include "engine/interfaces/ConflictRecords.h"
#include "engine/interfaces/NotifyRecords.h"
#include "platform/error/HResult.h"
#include "platform/window/WindowHandle.h"

class CInterface {
public:
    virtual ~CInterface() = 0;

    virtual HRESULT confirmDelete(_DUVA_DELETE_CONFLICT* conflict);
    virtual HRESULT confirmOverwrite(_DUVA_OVERWRITE_CONFLICT* conflict);
    virtual platform::window::WindowHandle getWindowHandle();
    virtual HRESULT showPreviewResult(std::int32_t success, std::uint32_t creates, std::uint32_t deletes,
                                      std::uint32_t overwrites);
    virtual HRESULT updatePreviewProgress(_DUVA_PAIR_PROGRESS progress);
    virtual HRESULT addPreviewTasks(TaskContextList* tasks);
    virtual HRESULT finishPreviewedSync(std::int32_t success);
    virtual HRESULT confirmPreviewDelete(_DUVA_DELETE_CONFLICT* conflict);
    virtual HRESULT confirmPreviewOverwrite(_DUVA_OVERWRITE_CONFLICT* conflict);
    virtual HRESULT updateRestoreProgress(std::int32_t position);
    virtual HRESULT loadRestorePoints();
    virtual HRESULT finishRestore(std::int32_t success);
    virtual HRESULT removeRestorePointItem(std::int64_t pointTime);
    virtual HRESULT addFoundHost(std::u16string ip, std::u16string hostName);
    virtual HRESULT addPreviewPairs(SyncPairList* pairs);
    virtual HRESULT updateSaveProgress(std::int32_t position, std::intptr_t pairDone);
    virtual HRESULT finishSave(std::int32_t success);
};
