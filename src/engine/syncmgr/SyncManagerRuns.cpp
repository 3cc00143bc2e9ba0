// The workers of a sync, a preview and a previewed sync.
#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "dataio/RemotePath.h"
#include "engine/interfaces/Interface.h"
#include "engine/interfaces/SyncMessages.h"
#include "engine/interfaces/SyncNotifyQueue.h"
#include "engine/synclog/SyncLog.h"
#include "engine/syncmgr/RunValues.h"
#include "engine/syncmgr/SyncManager.h"
#include "platform/window/Window.h"

// Takes the tasks one after another, each through lock, prepare, preview, sync and finish. An
// error ends its own task and the run goes on with the next; a stop or lack of memory ends the
// run.
void CSyncManager::_syncProc() {
    // The log's flag per task, so that the window can name the tasks that logged errors; the
    // run's own flag is put back at the end.
    bool runOk = log_->noError();
    // Called after a task's last log entry, while the flag still belongs to that task. The list is
    // guarded because the window thread may read it through `failedTasks`.
    auto endTask = [&](const _DUVA_TASK_CONTEXT& context) {
        if (log_->noError()) return;
        runOk = false;
        std::lock_guard<std::mutex> lock(failedMutex_);
        failedTasks_.push_back(context.task.taskName);
    };
    for (_DUVA_TASK_CONTEXT& context : contexts_) {
        if (stop_.load()) {
            LOG_FAILED(u" (CSyncManager::_syncProc)", E_CANCELLED);
            break;
        }
        // Cleared for each task, or an error in the first would put every later task on the failed
        // list too.
        log_->setNoError(true);
        HRESULT hr = _lockTask(context);
        if (FAILED(hr)) {
            _reportLockedTask(context, hr);
            endTask(context);
            // Skips `_notifyFinish`, since this run holds no lock, operator or restore point for
            // the task.
            continue;
        }
        hr = _prepareStart(context);
        if (SUCCEEDED(hr)) hr = _preViewTask(context);
        if (SUCCEEDED(hr)) hr = _syncTask(context);
        if (FAILED(hr)) _writeTaskError(hr);
        // Reached after a failure too: it frees the lock, the connection and the operator before
        // the next task needs them.
        _notifyFinish(context);
        endTask(context);
        if (hr == E_OUTOFMEMORY) break;
    }
    // The flag now tells of the last task alone. With A good, B failed and C good it is true, but
    // `runOk` is false from B, so the run reports errors.
    log_->setNoError(runOk && log_->noError());
    const std::uintptr_t ok = log_->noError() ? 1 : 0;
    // The handle and the close wish are read before `runActive_` is cleared, because from then on
    // a new start may change the members.
    const auto main = mainWindow_->getWindowHandle();
    const bool close = closeWhenDone_ != 0;
    runActive_.store(false);
    platform::window::postMessage(main, WM_SYNC_RUN_FINISHED, ok, 0);
    if (close) platform::window::postMessage(main, platform::window::WM_CLOSE, 0, 0);
}

// Lists and pairs each task without changing its folders. The pairs and the task locks stay in
// `contexts_` for `_previewedSyncProc`, so no other run can take the tasks while the user looks at
// the result; the share lock, the connection and the operator are let go after each task.
void CSyncManager::_previewProc() {
    constexpr const char16_t* kMethod = u" (CSyncManager::_previewProc)";
    std::uint32_t creates = 0, deletes = 0, overwrites = 0, total = 0;
    HRESULT last = S_OK;
    for (auto it = contexts_.begin(); it != contexts_.end();) {
        if (stop_.load()) {
            LOG_FAILED(kMethod, E_CANCELLED);
            runActive_.store(false);
            return;
        }
        _DUVA_TASK_CONTEXT& context = *it;
        if (FAILED(_lockTask(context))) {
            // A task that could not be locked leaves the list, so the contexts that remain are
            // ones this run holds. `erase` returns the next element, hence no increment here.
            it = contexts_.erase(it);
            continue;
        }
        log_->openLogFile(static_cast<std::int32_t>(context.task.taskNo));
        last = _createOperator(context, nullptr, context.task.dataType);
        if (FAILED(last)) {
            LOG_FAILED(kMethod, last);
            break;
        }
        if (op()) op()->setRunKind(RunKind::Preview, previewWindow_);
        HRESULT hr = _preViewTask(context);
        if (FAILED(hr)) {
            LOG_FAILED(kMethod, hr);
            _writeTaskError(hr);
        }
        const _DUVA_TASK_COUNTERS& c = context.counters;
        // Folders count together with files: 3 files and 2 folders to create add 5.
        creates += c.plannedCreates + c.plannedFolderCreates;
        deletes += c.plannedDeletes + c.plannedFolderDeletes;
        overwrites += c.plannedOverwrites;
        total += c.plannedTotal;
        if (context.task.transferType == TRANSFER_TYPE_REMOTE && op()) {
            op()->unlockShareFolder(context.task.folder2);
            connection_->closeClientSocket();
        }
        _deleteOperator();
        log_->uninitialize();
        // Lack of memory leaves the loop at once, so after the loop `last` is E_OUTOFMEMORY only
        // when that is what ended it.
        last = hr;
        if (hr == E_OUTOFMEMORY) break;
        ++it;
    }
    runSelectedTotal().store(total);
    _DUVA_PREVIEW_RESULT& result = queue_->previewResult();
    if (last == E_OUTOFMEMORY) {
        // Nothing of the preview is left to carry out: its tasks are free again.
        for (_DUVA_TASK_CONTEXT& context : contexts_) _unlockTask(context);
        contexts_.clear();
        result = _DUVA_PREVIEW_RESULT{&contexts_, 0, 0, 0, 0};
    } else {
        // The result points at `contexts_` and does not copy it, so the list must stay in place
        // while the window shows it.
        result = _DUVA_PREVIEW_RESULT{&contexts_, log_->noError() ? 1 : 0, creates, deletes, overwrites};
    }
    const auto preview = previewWindow_->getWindowHandle();
    // Cleared before the message is posted, so that a previewed sync started in answer to it is
    // not taken for a second run.
    runActive_.store(false);
    platform::window::postMessage(preview, WM_SYNC_PREVIEW_FINISHED, 0, 0);
}

// Works from the pairs and locks the preview left, so it neither locks nor lists again.
// `_prepareStart` builds a new operator, since the preview deleted its own. `_checkFolders` is not
// called here, so a remote folder is connected, looked up and locked in the loop itself.
void CSyncManager::_previewedSyncProc() {
    constexpr const char16_t* kMethod = u" (CSyncManager::_previewedSyncProc)";
    for (_DUVA_TASK_CONTEXT& context : contexts_) {
        if (stop_.load()) {
            LOG_FAILED(kMethod, E_CANCELLED);
            break;
        }
        HRESULT hr = _prepareStart(context);
        // A data type without an operator has nothing to carry out its pairs.
        if (SUCCEEDED(hr) && !op()) {
            hr = E_FAIL;
            LOG_FAILED(kMethod, hr);
        }
        const _DUVA_TASK_DATA& task = context.task;
        if (SUCCEEDED(hr) && task.transferType == TRANSFER_TYPE_REMOTE && remote_path::isRemote(task.folder2)) {
            hr = _connectRemote(task.folder2);
            std::int32_t exists = 0;
            if (SUCCEEDED(hr)) hr = op()->checkFolderExist(task.folder2, exists);
            if (SUCCEEDED(hr) && !exists) hr = E_FAIL;
            if (SUCCEEDED(hr)) hr = op()->lockShareFolder(task.folder2);
            // The preview listed the share under a lock it let go: another PC may have changed
            // it since, so nothing there is acted on before it is compared with the share now.
            if (SUCCEEDED(hr)) op()->listedBefore(task.folder2);
            if (FAILED(hr)) LOG_FAILED(kMethod, hr);
        }
        if (SUCCEEDED(hr)) {
            op()->setRunKind(RunKind::PreviewedSync, previewWindow_);
            hr = _syncTask(context);
        }
        if (FAILED(hr)) _writeTaskError(hr);
        _notifyFinish(context);
        // Adds up over the tasks: after two tasks with 10 and 5 done, the offset has grown by 15.
        runDoneOffset().fetch_add(context.counters.doneSelected());
        if (hr == E_OUTOFMEMORY) break;
    }
    _endRun(previewWindow_, WM_SYNC_PREVIEWED_SYNC_FINISHED);
}
