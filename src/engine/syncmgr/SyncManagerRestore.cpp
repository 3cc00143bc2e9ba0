// Restore runs (applying restore points) and extract runs (copying saved items elsewhere).
#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "dataio/RemotePath.h"
#include "engine/interfaces/Interface.h"
#include "engine/interfaces/SyncMessages.h"
#include "engine/restore/RestoreTargets.h"
#include "engine/synclog/SyncLog.h"
#include "engine/syncmgr/ExtractName.h"
#include "engine/syncmgr/SyncManager.h"
#include "platform/window/PromptService.h"
#include "platform/window/Window.h"

// Fills in everything the worker reads before the thread starts, so `_restoreProc` needs no
// arguments. `_resetRun` comes after `_beginStart` has agreed, so a refused start leaves the state
// of the run still going on untouched. The points are copied, so the caller may free its list at
// once.
HRESULT CSyncManager::startRestore(CInterface* restoreWindow, const _DUVA_TASK_DATA& task,
                                   const RestorePointList& points) {
    if (!restoreWindow) return LOG_FAILED(u" (CSyncManager::startRestore)", E_POINTER);
    HRESULT hr = _beginStart();
    if (FAILED(hr)) return hr;
    _resetRun();
    restoreWindow_ = restoreWindow;
    // A fresh context drops the counters and pairs of an earlier restore or extract, so the total
    // below counts this run alone: two points with 3 and 4 recorded pairs plan 7 operations.
    single_ = _DUVA_TASK_CONTEXT{};
    single_.task = task;
    restorePoints_ = points;
    // Each recorded pair is one operation to undo, a folder's as much as a file's.
    for (const CRestorePoint& point : restorePoints_) single_.counters.plannedTotal += point.pairCount();
    return _startWorker(&CSyncManager::_restoreProc, u" (CSyncManager::startRestore)");
}

HRESULT CSyncManager::stopRestore() { return _stopRun(u" (CSyncManager::stopRestore)"); }

// Runs on the worker. Each step is taken only while `hr` is still good, and a failure falls
// through to the shared clean-up at the end, so the log, the operator and the task lock are dealt
// with on every path. The operator has to exist before `_checkFolders`, which uses it to look up
// and lock a remote folder.
void CSyncManager::_restoreProc() {
    constexpr const char16_t* kMethod = u" (CSyncManager::_restoreProc)";
    const _DUVA_TASK_DATA& task = single_.task;
    HRESULT hr = log_->openLogFile(static_cast<std::int32_t>(task.taskNo));
    if (SUCCEEDED(hr)) log_->writeHeader(task, LOG_RUN_RESTORE);
    // A scheduled or interactive run of the task must not change its folders meanwhile.
    if (SUCCEEDED(hr)) hr = _lockTask(single_);
    if (SUCCEEDED(hr)) {
        hr = _createOperator(single_, nullptr, task.dataType);
        // A data type can leave the pair processor empty without an error; the loop below calls it
        // without a further check, so the run ends here instead.
        if (SUCCEEDED(hr) && !pairs()) hr = E_FAIL;
        if (SUCCEEDED(hr)) op()->setRunKind(RunKind::Restore, restoreWindow_);
    }
    if (SUCCEEDED(hr)) hr = _checkFolders(single_);
    if (SUCCEEDED(hr) && task.transferType == TRANSFER_TYPE_REMOTE) {
        // Connected: what a run that died left on the server goes, as its folders here did.
        RestorePointList current;
        CRestorePoint::loadRestorePoint(current, task.taskNo, connection_.get());
    }
    if (SUCCEEDED(hr)) {
        for (CRestorePoint& point : restorePoints_) {
            // Tested between points, so a stop leaves the points not yet begun as they are and is
            // logged as a cancel.
            if (stop_.load()) {
                hr = E_CANCELLED;
                break;
            }
            SyncPairList inverse;
            hr = point.getItemPairList(inverse);
            // A damaged or crafted description must not write or delete outside the task.
            if (SUCCEEDED(hr))
                hr = checkRestorePairs(point, inverse, task.folder1, task.folder2,
                                       task.dataType == DATA_TYPE_EMAIL ? u'\\' : u'/');
            if (FAILED(hr)) break;
            // Undone newest first: a created folder goes after what was created in it, a
            // deleted folder comes back before its contents.
            inverse.reverse();
            single_.pairs = std::move(inverse);
            // How the point went is judged by the log's error flag and `stop_`, not by the return
            // value. Pairs that logged errors therefore lead to the question below, and the user
            // decides whether the run goes on.
            pairs()->processPairList(single_.pairs, single_);
            if (!log_->noError() && !stop_.load()) {
                namespace pw = platform::window;
                const int answer = pw::messageBox(restoreWindow_->getWindowHandle(), restoreErrorQuestion_, caption_,
                                                  pw::MB_YESNO | pw::MB_ICONQUESTION);
                // A refusal acts like a stop: this point is not removed, and if another follows,
                // the test at the top of the loop turns it into E_CANCELLED.
                if (answer != platform::window::IDYES) stop_.store(true);
            }
            // A point is removed only once it has been carried out without a stop. An interrupted
            // one stays on record. The window hears of the point after `remove` has succeeded, so
            // it does not drop one that is still there.
            if (!stop_.load()) {
                hr = point.remove(task.transferType == TRANSFER_TYPE_REMOTE, connection_.get(), false);
                if (FAILED(hr)) break;
                platform::window::postMessage(restoreWindow_->getWindowHandle(), WM_SYNC_RESTORE_POINT_DONE,
                                              static_cast<std::uint32_t>(point.creationTime()), 0);
            }
            single_.pairs.clear();
        }
    }
    if (FAILED(hr)) {
        LOG_FAILED(kMethod, hr);
        _writeTaskError(hr);
    }
    // The share is unlocked through the operator and over the open connection, so both must
    // outlive this step: unlock first, then close the socket, then delete the operator.
    if (task.transferType == TRANSFER_TYPE_REMOTE && op()) {
        op()->unlockShareFolder(task.folder2);
        connection_->closeClientSocket();
    }
    _deleteOperator();
    log_->writeSummary(single_);
    log_->uninitialize();
    restorePoints_.clear();
    // The lock is empty when `_lockTask` failed or was not reached; then there is nothing to give
    // back.
    if (single_.taskLock) _unlockTask(single_);
    _endRun(restoreWindow_, WM_SYNC_RESTORE_FINISHED);
}

// Turns the chosen items into create pairs, from saved copy to destination path, and leaves the
// copying to `_saveProc`. All target paths are worked out before the worker starts, so one item
// without a valid target refuses the whole extract and nothing is copied.
HRESULT CSyncManager::startSave(CInterface* extractWindow, const _DUVA_TASK_DATA& task,
                                const std::vector<_DUVA_SYNC_ITEM>& items, const std::u16string& destination) {
    if (!extractWindow) return LOG_FAILED(u" (CSyncManager::startSave)", E_POINTER);
    HRESULT hr = _beginStart();
    if (FAILED(hr)) return hr;
    _resetRun();
    extractWindow_ = extractWindow;
    extractDestination_ = destination;
    single_ = _DUVA_TASK_CONTEXT{};
    single_.task = task;
    single_.counters.plannedTotal = static_cast<std::uint32_t>(items.size());
    for (const _DUVA_SYNC_ITEM& item : items) {
        _DUVA_SYNC_PAIR pair;
        pair.action = SYNC_ACTION_CREATE;
        pair.source = item;
        pair.target.kind = item.kind;
        std::u16string target;
        hr = extractTarget(task.dataType, destination, item, target);
        pair.target.fullPath = target;
        if (FAILED(hr)) {
            LOG_FAILED(u" (CSyncManager::startSave)", hr);
            // Drops the pairs built so far: if the third of five items fails, the two before it do
            // not stay behind in `single_`.
            single_ = _DUVA_TASK_CONTEXT{};
            return hr;
        }
        single_.pairs.push_back(std::move(pair));
    }
    return _startWorker(&CSyncManager::_saveProc, u" (CSyncManager::startSave)");
}

HRESULT CSyncManager::stopSave() { return _stopRun(u" (CSyncManager::stopSave)"); }

// Like a restore, it passes `hr` along and cleans up in one place, but it does not check the
// task's folders or lock the share, because it writes to the destination and not to them. The task
// lock is still taken, so other runs of the task that need it stay out meanwhile.
void CSyncManager::_saveProc() {
    constexpr const char16_t* kMethod = u" (CSyncManager::_saveProc)";
    const _DUVA_TASK_DATA& task = single_.task;
    HRESULT hr = log_->openLogFile(static_cast<std::int32_t>(task.taskNo));
    if (SUCCEEDED(hr)) log_->writeHeader(task, LOG_RUN_EXTRACT);
    if (SUCCEEDED(hr)) hr = _lockTask(single_);
    // Saved copies are files whatever the task holds (a message's copy is a message file).
    if (SUCCEEDED(hr)) hr = _createOperator(single_, nullptr, DATA_TYPE_FILE);
    // Saved copies go to the destination and nowhere else.
    if (SUCCEEDED(hr)) hr = op()->setWorkFolders({extractDestination_});
    if (SUCCEEDED(hr)) op()->setCopyRename();
    if (SUCCEEDED(hr) && task.transferType == TRANSFER_TYPE_REMOTE && remote_path::isRemote(task.folder2))
        hr = _connectRemote(task.folder2);
    if (SUCCEEDED(hr)) {
        // The processor runs only after the work folders are set and any needed connection stands.
        // What goes wrong with single pairs is not taken into `hr`, which covers the preparation
        // alone.
        op()->setRunKind(RunKind::Extract, extractWindow_);
        pairs()->processPairList(single_.pairs, single_);
    }
    if (FAILED(hr)) {
        LOG_FAILED(kMethod, hr);
        _writeTaskError(hr);
    }
    _deleteOperator();
    log_->writeSummary(single_);
    log_->uninitialize();
    single_.pairs.clear();
    if (single_.taskLock) _unlockTask(single_);
    _endRun(extractWindow_, WM_SYNC_SAVE_FINISHED);
}
