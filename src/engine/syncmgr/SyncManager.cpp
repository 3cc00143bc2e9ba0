/*
 * Starts, stops and tears down runs, one at a time, on a worker thread. A start passes
 * _beginStart, then _resetRun and the filling of contexts_, then _startWorker; a previewed sync
 * leaves out the middle part and works on the contexts already there. Stopping raises stop_, opens
 * the pause event, tells the current operator and waits for the thread. runActive_ decides whether
 * a start is admitted, and operatorMutex_ guards the operator that is put in place and taken away
 * during a run.
 */
#include "engine/syncmgr/SyncManager.h"

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "common/records/SyncPair.h"
#include "engine/interfaces/Interface.h"
#include "engine/interfaces/SyncNotifyQueue.h"
#include "engine/synclog/SyncLog.h"
#include "engine/syncmgr/RunValues.h"
#include "engine/uistrings/IniFileMgr.h"
#include "platform/window/Window.h"

namespace {

// Depth first, a folder before its children, one call deeper per folder level. The pointer leads
// into the list itself, so it is good only while that pair stays there.
_DUVA_SYNC_PAIR* findPair(SyncPairList& pairs, std::uint32_t id) {
    for (_DUVA_SYNC_PAIR& pair : pairs) {
        if (pair.pairId == id) return &pair;
        if (_DUVA_SYNC_PAIR* inner = findPair(pair.children, id)) return inner;
    }
    return nullptr;
}

} // namespace

CSyncManager::CSyncManager(SyncManagerSeams seams) : seams_(std::move(seams)) {}

CSyncManager::~CSyncManager() {
    if (initialized_)
        uninitialize();
    else
        _stopRun(u" (CSyncManager::~CSyncManager)");
}

HRESULT CSyncManager::initialize(CInterface* mainWindow) {
    constexpr const char16_t* kMethod = u" (CSyncManager::initialize)";
    if (!mainWindow) return LOG_FAILED(kMethod, E_POINTER);
    mainWindow_ = mainWindow;
    queue_ = CSyncNotifyQueue::getInstance();
    log_ = CSyncLog::getInstance();
    if (!queue_ || !log_) return LOG_FAILED(kMethod, E_POINTER);
    RETURN_IF_FAILED(kMethod, log_->initialize());
    CIniFileMgr* ini = CIniFileMgr::getInstance();
    RETURN_IF_FAILED(kMethod, ini->readFormat(u"DLG_MAIN", u"DLG_MAIN_MSG_ERROR", "x", errorFormat_));
    freeSpaceQuestion_ = ini->readText(u"GLOBAL_MSG", u"GLOBAL_MSG_RESTORE_DELETE");
    restoreErrorQuestion_ = ini->readText(u"GLOBAL_MSG", u"GLOBAL_MSG_RESTORE_DELETE_CONFIRM");
    caption_ = ini->readText(u"DLG_MAIN", u"DLG_MAIN_NAME");
    RETURN_IF_FAILED(kMethod, CRestorePoint::createRegistryMutex());
    connection_ = seams_.makeConnection ? seams_.makeConnection() : makeWireConnection();
    if (!connection_) return LOG_FAILED(kMethod, E_POINTER);
    openPauseEvent();
    // Set last: after a failure further up, _beginStart goes on refusing runs and the destructor
    // only stops the worker.
    initialized_ = true;
    return S_OK;
}

HRESULT CSyncManager::uninitialize() {
    constexpr const char16_t* kMethod = u" (CSyncManager::uninitialize)";
    // The worker has to be gone first, since what follows frees the contexts, log, queue and
    // connection that a run uses.
    _stopRun(kMethod);
    contexts_.clear();
    restorePoints_.clear();
    if (log_) {
        RETURN_IF_FAILED(kMethod, log_->uninitialize());
        CSyncLog::releaseInstance();
        log_ = nullptr;
    }
    CSyncNotifyQueue::releaseInstance();
    queue_ = nullptr;
    if (connection_) {
        connection_->closeClientSocket();
        connection_.reset();
    }
    closePauseEvent();
    initialized_ = false;
    return S_OK;
}

// Callers change contexts_ without a lock, which holds only because this refuses while a run is
// active and then waits for the old thread to end.
HRESULT CSyncManager::_beginStart() {
    if (!initialized_) return LOG_FAILED(u" (CSyncManager::_beginStart)", E_POINTER);
    if (runActive_.load()) return LOG_FAILED(u" (CSyncManager::_beginStart)", E_SYNC_BUSY);
    // The last worker has nothing left but to return.
    worker_.waitServingMessages();
    return S_OK;
}

void CSyncManager::_resetRun() {
    stop_.store(false);
    previewWindow_ = restoreWindow_ = extractWindow_ = nullptr;
    contexts_.clear();
    {
        std::lock_guard<std::mutex> lock(failedMutex_);
        failedTasks_.clear();
    }
    log_->setNoError(true);
    // Numbering restarts once per run, not per task: setPairSelected searches all contexts by id
    // alone.
    CPairIdCounter::reset();
    runSelectedTotal().store(0);
    runDoneOffset().store(0);
    queue_->clear();
    // An event left reset by the previous run would hold the new worker at its first wait.
    if (auto ev = pauseEvent()) ev->set();
}

HRESULT CSyncManager::_startWorker(void (CSyncManager::*body)(), const char16_t* method) {
    // Room for the deepest tree a listing takes (the file layer's bound): the pairing walks and
    // the carrying out of the pairs go one call deeper per folder level.
    constexpr std::size_t kWorkerStackBytes = std::size_t{64} << 20;
    // Raised before the thread exists. Raised afterwards, it could overwrite the false that a very
    // short run had already stored in _endRun, and every later start would be refused as busy.
    runActive_.store(true);
    const std::uint32_t err = worker_.start([this, body] { (this->*body)(); }, kWorkerStackBytes);
    if (err != 0) {
        runActive_.store(false);
        return LOG_FAILED(method, hresultFromWin32(err));
    }
    return S_OK;
}

std::vector<std::u16string> CSyncManager::failedTasks() const {
    std::lock_guard<std::mutex> lock(failedMutex_);
    return failedTasks_;
}

void CSyncManager::_endRun(CInterface* window, std::uint32_t message) {
    const bool ok = log_->noError();
    // Cleared before the message is posted, so a window that starts the next run on receiving it
    // is not turned away with E_SYNC_BUSY.
    runActive_.store(false);
    if (window) platform::window::postMessage(window->getWindowHandle(), message, ok ? 1 : 0, 0);
}

HRESULT CSyncManager::_stopRun(const char16_t* method) {
    // The stop first: a worker held by the pause event sees it as soon as it is let go.
    stop_.store(true);
    if (auto ev = pauseEvent()) ev->set();
    {
        // The lock ends before the wait below: _createOperator and _deleteOperator take it too,
        // and a worker blocked in either could never finish.
        std::lock_guard<std::mutex> lock(operatorMutex_);
        if (operator_.op) RETURN_IF_FAILED(method, operator_.op->stop());
    }
    worker_.waitServingMessages();
    return S_OK;
}

HRESULT CSyncManager::startSync(const std::vector<_DUVA_TASK_DATA>& tasks, std::int32_t closeWhenDone) {
    HRESULT hr = _beginStart();
    if (FAILED(hr)) return hr;
    closeWhenDone_ = closeWhenDone;
    _resetRun();
    for (const _DUVA_TASK_DATA& task : tasks) {
        // Only the value 1 counts as enabled: tasks with 1, 0, 1 give two contexts, in list order.
        // With none enabled the worker still starts, on an empty list.
        if (task.enabled != 1) continue;
        contexts_.emplace_back();
        contexts_.back().task = task;
    }
    return _startWorker(&CSyncManager::_syncProc, u" (CSyncManager::startSync)");
}

HRESULT CSyncManager::stopSync() { return _stopRun(u" (CSyncManager::stopSync)"); }

HRESULT CSyncManager::startPreview(CInterface* previewWindow, const std::vector<_DUVA_TASK_DATA>& tasks) {
    if (!previewWindow) return LOG_FAILED(u" (CSyncManager::startPreview)", E_POINTER);
    HRESULT hr = _beginStart();
    if (FAILED(hr)) return hr;
    _resetRun();
    // Has to follow _resetRun, which nulls the window pointers.
    previewWindow_ = previewWindow;
    for (const _DUVA_TASK_DATA& task : tasks) {
        if (task.enabled != 1) continue;
        contexts_.emplace_back();
        contexts_.back().task = task;
    }
    return _startWorker(&CSyncManager::_previewProc, u" (CSyncManager::startPreview)");
}

HRESULT CSyncManager::stopPreview() { return _stopRun(u" (CSyncManager::stopPreview)"); }

// No _resetRun here: it would drop the contexts with their pairs and ticks, and zero the selected
// total that setPairSelected has kept up to date.
HRESULT CSyncManager::startPreviewedSync() {
    HRESULT hr = _beginStart();
    if (FAILED(hr)) return hr;
    return _startWorker(&CSyncManager::_previewedSyncProc, u" (CSyncManager::startPreviewedSync)");
}

HRESULT CSyncManager::stopPreviewedSync() { return _stopRun(u" (CSyncManager::stopPreviewedSync)"); }

// On success the result is the pair's action, not S_OK. Only the pair itself changes; ticking a
// folder leaves its children as they were.
HRESULT CSyncManager::setPairSelected(std::uint32_t pairId, std::int32_t selected) {
    const std::int32_t flag = selected ? 1 : 0;
    for (_DUVA_TASK_CONTEXT& context : contexts_) {
        _DUVA_SYNC_PAIR* pair = findPair(context.pairs, pairId);
        if (!pair) continue;
        // The total moves only on a real change: from 10, unticking a pair gives 9, and unticking
        // it again leaves 9.
        if ((pair->selected ? 1 : 0) != flag) {
            pair->selected = flag;
            if (flag)
                runSelectedTotal().fetch_add(1);
            else
                runSelectedTotal().fetch_sub(1);
        }
        return pair->action;
    }
    return E_PAIR_NOT_FOUND;
}

void CSyncManager::releaseTaskList() {
    if (runActive_.load()) {
        LOG_FAILED(u" (CSyncManager::releaseTaskList)", E_SYNC_BUSY);
        return;
    }
    for (_DUVA_TASK_CONTEXT& context : contexts_) _unlockTask(context);
    contexts_.clear();
}

HRESULT CSyncManager::_createOperator(const _DUVA_TASK_CONTEXT& context, CRestorePoint* restorePoint,
                                      std::uint32_t dataType) {
    RunOperator made;
    HRESULT hr = createRunOperator(dataType, mainWindow_, context.task.transferType,
                                   connection_ ? connection_->dataAccessConnection() : nullptr, restorePoint,
                                   seams_.operators, &stop_, made);
    // Whatever the run does, it does inside the task's folders.
    if (SUCCEEDED(hr) && made.op) hr = made.op->setWorkFolders({context.task.folder1, context.task.folder2});
    // Storing the operator and testing stop_ under one lock closes the gap with _stopRun, which
    // sets stop_ before taking it: either _stopRun finds the operator, or this test sees the flag.
    std::lock_guard<std::mutex> lock(operatorMutex_);
    operator_ = std::move(made);
    // A stop that came while there was no operator reaches this one too.
    if (operator_.op && stop_.load()) operator_.op->stop();
    return hr;
}

void CSyncManager::_deleteOperator() {
    // Declared before the lock, so it is destroyed after the unlock: a concurrent _stopRun does
    // not wait for the teardown. Within it the processor goes before the operator whose state it
    // points to.
    RunOperator gone;
    std::lock_guard<std::mutex> lock(operatorMutex_);
    gone = std::move(operator_);
    operator_ = RunOperator{};
}
