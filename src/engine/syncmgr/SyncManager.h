#pragma once
// The engine's front end: the windows start and stop runs here. Each run (sync, preview,
// previewed sync, restore, extract) executes on a worker thread of its own; the windows learn
// of progress and ends through posted messages and the notify queue.
//
// One run at a time: a start while a worker still runs is refused with 0x800700AA. The stop
// operations, uninitialize and the destructor wait for the worker while serving the calling
// thread's messages, so a worker that is asking that thread a question can finish.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/records/TaskContext.h"
#include "engine/interfaces/NotifyRecords.h"
#include "engine/restore/RestorePoint.h"
#include "engine/syncmgr/RunOperator.h"
#include "engine/syncmgr/SyncConnection.h"
#include "platform/error/HResult.h"
#include "platform/window/WorkerThread.h"

class CInterface;
class CSyncLog;
class CSyncNotifyQueue;

// What the manager is built with; empty members mean the process's own.
struct SyncManagerSeams {
    std::function<std::unique_ptr<ISyncConnection>()> makeConnection;
    RunOperatorSeams operators;
};

// A start refused because a run is still going on.
constexpr HRESULT E_SYNC_BUSY = hresultFromWin32(win32::ERROR_BUSY);

class CSyncManager {
public:
    explicit CSyncManager(SyncManagerSeams seams = {});
    // Stops a run still going on and uninitialises.
    ~CSyncManager();
    CSyncManager(const CSyncManager&) = delete;
    CSyncManager& operator=(const CSyncManager&) = delete;

    HRESULT initialize(CInterface* mainWindow);
    HRESULT uninitialize();

    HRESULT startSync(const std::vector<_DUVA_TASK_DATA>& tasks, std::int32_t closeWhenDone);
    HRESULT stopSync();
    HRESULT startPreview(CInterface* previewWindow, const std::vector<_DUVA_TASK_DATA>& tasks);
    HRESULT stopPreview();
    // Carries out the pairs the preview left, with the user's ticks.
    HRESULT startPreviewedSync();
    HRESULT stopPreviewedSync();
    // The pair's action code, or E_PAIR_NOT_FOUND. Only while no run is going on.
    HRESULT setPairSelected(std::uint32_t pairId, std::int32_t selected);
    // Unlocks and frees the contexts a preview left (when no previewed sync follows).
    void releaseTaskList();

    // Applies the points in the order given.
    HRESULT startRestore(CInterface* restoreWindow, const _DUVA_TASK_DATA& task, const RestorePointList& points);
    HRESULT stopRestore();
    // Copies the items (saved copies of a restore point) into `destination`.
    HRESULT startSave(CInterface* extractWindow, const _DUVA_TASK_DATA& task, const std::vector<_DUVA_SYNC_ITEM>& items,
                      const std::u16string& destination);
    HRESULT stopSave();

    // The contexts of a sync or preview; the preview window reads them once the preview ended.
    TaskContextList& taskContexts() { return contexts_; }
    // The names of the tasks of the last sync that logged errors, in their order; its window
    // reads them once the run ended.
    std::vector<std::u16string> failedTasks() const;
    // The single context of a restore or extract.
    const _DUVA_TASK_CONTEXT& singleContext() const { return single_; }

private:
    // Runs.
    HRESULT _beginStart();
    void _resetRun();
    HRESULT _startWorker(void (CSyncManager::*body)(), const char16_t* method);
    HRESULT _stopRun(const char16_t* method);
    void _syncProc();
    void _previewProc();
    void _previewedSyncProc();
    void _restoreProc();
    void _saveProc();
    void _endRun(CInterface* window, std::uint32_t message);

    // The road of one task.
    HRESULT _lockTask(_DUVA_TASK_CONTEXT& context);
    HRESULT _unlockTask(_DUVA_TASK_CONTEXT& context);
    HRESULT _prepareStart(_DUVA_TASK_CONTEXT& context);
    HRESULT _resetSyncEngine(_DUVA_TASK_CONTEXT& context);
    HRESULT _preViewTask(_DUVA_TASK_CONTEXT& context);
    HRESULT _checkFolders(const _DUVA_TASK_CONTEXT& context);
    HRESULT _checkFilePath(const std::u16string& path, std::uint32_t transferType);
    HRESULT _checkEmailPath(const std::u16string& path);
    HRESULT _checkRemoteFolder(const std::u16string& path);
    HRESULT _connectRemote(const std::u16string& path);
    HRESULT _syncTask(_DUVA_TASK_CONTEXT& context);
    HRESULT _checkRestoreSpace(_DUVA_TASK_CONTEXT& context);
    HRESULT _checkLocalRestoreSpace(const _DUVA_TASK_CONTEXT& context, std::uint64_t limit, std::uint64_t room);
    HRESULT _checkRemoteRestoreSpace(const _DUVA_TASK_CONTEXT& context, std::uint64_t limit, std::uint64_t room);
    bool _askToFreeSpace();
    HRESULT _notifyFinish(_DUVA_TASK_CONTEXT& context);
    // A task passed over because another run holds it: cleared success flag and a log entry.
    void _reportLockedTask(const _DUVA_TASK_CONTEXT& context, HRESULT hr);
    void _writeTaskError(HRESULT hr);

    // The current task's operator; stop() reaches it from the window thread.
    HRESULT _createOperator(const _DUVA_TASK_CONTEXT& context, CRestorePoint* restorePoint, std::uint32_t dataType);
    void _deleteOperator();
    CPairProcessor* pairs() const { return operator_.pairs.get(); }
    CTaskOperator* op() const { return operator_.op.get(); }

    platform::window::WorkerThread worker_;
    std::int32_t closeWhenDone_ = 0;
    std::atomic<bool> stop_{false};
    TaskContextList contexts_;
    _DUVA_TASK_CONTEXT single_;
    RestorePointList restorePoints_;
    std::u16string errorFormat_;
    std::u16string freeSpaceQuestion_;
    std::u16string restoreErrorQuestion_;
    std::u16string caption_;
    CSyncLog* log_ = nullptr;
    std::unique_ptr<CRestorePoint> restorePoint_;
    RunOperator operator_;
    std::unique_ptr<ISyncConnection> connection_;
    CSyncNotifyQueue* queue_ = nullptr;
    CInterface* previewWindow_ = nullptr;
    CInterface* restoreWindow_ = nullptr;
    CInterface* extractWindow_ = nullptr;
    std::u16string extractDestination_;
    CInterface* mainWindow_ = nullptr;

    SyncManagerSeams seams_;
    bool initialized_ = false;
    // Set from a start until the worker has done everything but its last message.
    std::atomic<bool> runActive_{false};
    // Guards the operator pointer while a stop calls into it.
    std::mutex operatorMutex_;
    mutable std::mutex failedMutex_;
    std::vector<std::u16string> failedTasks_;
};
