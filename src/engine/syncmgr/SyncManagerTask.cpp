// The road of one task: lock, prepare, folder checks, listing and pairing, carrying out, end.
#include <ctime>
#include <new>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "dataio/RemotePath.h"
#include "engine/interfaces/Interface.h"
#include "engine/interfaces/SyncMessages.h"
#include "engine/interfaces/SyncNotifyQueue.h"
#include "engine/synclog/SyncLog.h"
#include "engine/syncmgr/SyncManager.h"
#include "engine/syncmgr/TaskLock.h"
#include "platform/fs/FileInfo.h"
#include "platform/window/ShareConnector.h"
#include "platform/window/Window.h"

namespace {

// Why a task folder is not there. A folder that is gone is a path not found, whether or not
// its parent is still there; other reasons (no access, say) are the system's own.
HRESULT missingPathError(const std::u16string& path) {
    // Success from `getInfo` also ends in path not found, because callers come here only after the
    // folder was found missing.
    platform::fs::FileInfo info;
    HRESULT hr = platform::fs::getInfo(path, info);
    return FAILED(hr) && hr != E_FILE_NOT_FOUND ? hr : E_PATH_NOT_FOUND;
}

void freeLists(_DUVA_TASK_CONTEXT& context) {
    context.items1.clear();
    context.items2.clear();
    context.pairs.clear();
}

} // namespace

// The lock is kept in the context, so it lasts until `_unlockTask` or the end of the context. A
// lock already held elsewhere is an expected outcome and is left to the caller to report; other
// failures are logged here.
HRESULT CSyncManager::_lockTask(_DUVA_TASK_CONTEXT& context) {
    HRESULT hr = takeTaskLock(context.task.taskName, context.taskLock);
    if (FAILED(hr) && hr != E_ALREADY_EXISTS) LOG_FAILED(u" (CSyncManager::_lockTask)", hr);
    return hr;
}

// Calling it for a task without a lock changes nothing and returns E_POINTER, so clean-up code may
// call it whether or not the lock was taken.
HRESULT CSyncManager::_unlockTask(_DUVA_TASK_CONTEXT& context) {
    if (!context.taskLock) return E_POINTER;
    context.taskLock.reset();
    return S_OK;
}

void CSyncManager::_reportLockedTask(const _DUVA_TASK_CONTEXT& context, HRESULT hr) {
    LOG_WRN(u" (CSyncManager::_reportLockedTask)", u"Error Code: %x", static_cast<unsigned>(hr));
    // The run must not report success; the task's log says why, when it can be written.
    if (SUCCEEDED(log_->openLogFile(static_cast<std::int32_t>(context.task.taskNo)))) {
        _writeTaskError(hr);
        log_->uninitialize();
    } else {
        log_->setNoError(false);
    }
}

void CSyncManager::_writeTaskError(HRESULT hr) { log_->writeError(hr, errorFormat_, static_cast<unsigned>(hr)); }

// Opens the task's log, tells its row that the task has begun and builds the operator. The log
// comes first so that later errors have somewhere to go. The row's window is needed, and without
// it the task fails before an operator exists.
HRESULT CSyncManager::_prepareStart(_DUVA_TASK_CONTEXT& context) {
    log_->openLogFile(static_cast<std::int32_t>(context.task.taskNo));
    log_->writeHeader(context.task, closeWhenDone_ ? LOG_RUN_SCHEDULED : LOG_RUN_SYNC);
    if (!context.task.rowWindow) return LOG_FAILED(u" (CSyncManager::_prepareStart)", E_POINTER);
    platform::window::postMessage(context.task.rowWindow, WM_SYNC_TASK_STARTED, 0, 0);
    return _resetSyncEngine(context);
}

HRESULT CSyncManager::_resetSyncEngine(_DUVA_TASK_CONTEXT& context) {
    restorePoint_.reset();
    if (context.task.keepRestorePoints) {
        // The constructor reports failure by throwing an HRESULT. It is turned into a return value
        // here, because the workers catch nothing and an exception leaving the thread would end
        // the process.
        try {
            restorePoint_ = std::make_unique<CRestorePoint>(context.task);
        } catch (HRESULT hr) {
            return LOG_FAILED(u" (CSyncManager::_resetSyncEngine)", hr);
        } catch (const std::bad_alloc&) {
            return LOG_FAILED(u" (CSyncManager::_resetSyncEngine)", E_OUTOFMEMORY);
        }
    }
    // The operator gets a plain pointer while `restorePoint_` keeps ownership; it is null for a
    // task that keeps no restore points.
    HRESULT hr = _createOperator(context, restorePoint_.get(), context.task.dataType);
    if (FAILED(hr)) LOG_FAILED(u" (CSyncManager::_resetSyncEngine)", hr);
    return hr;
}

// Checks both folders in order and stops at the first that fails. For a remote folder this is more
// than a check: it leaves the connection open and the share locked for the listing and the sync
// that follow, and the caller's end steps undo both.
HRESULT CSyncManager::_checkFolders(const _DUVA_TASK_CONTEXT& context) {
    const _DUVA_TASK_DATA& task = context.task;
    for (const std::u16string* folder : {&task.folder1, &task.folder2}) {
        HRESULT hr;
        if (task.dataType == DATA_TYPE_FILE)
            hr = _checkFilePath(*folder, task.transferType);
        else if (task.dataType == DATA_TYPE_EMAIL)
            hr = _checkEmailPath(*folder);
        else
            hr = E_FAIL;
        if (FAILED(hr)) return LOG_FAILED(u" (CSyncManager::_checkFolders)", hr);
    }
    return S_OK;
}

// Compares the two folders and leaves the outcome in `context.pairs`, which `_syncTask` carries
// out. The operator must have been created before.
HRESULT CSyncManager::_preViewTask(_DUVA_TASK_CONTEXT& context) {
    try {
        HRESULT hr = _checkFolders(context);
        if (FAILED(hr)) return hr;
        if (!op()) return LOG_FAILED(u" (CSyncManager::_preViewTask)", E_POINTER);
        RETURN_IF_FAILED(u" (CSyncManager::_preViewTask)", op()->compareItemList(context));
        // The listings are dropped once the pairs exist, which keeps memory down when a preview
        // holds many tasks at once.
        context.items1.clear();
        context.items2.clear();
        return S_OK;
    } catch (const std::bad_alloc&) {
        // Frees the big lists before the error is logged, so that the logging has memory to work
        // with.
        freeLists(context);
        return LOG_FAILED(u" (CSyncManager::_preViewTask)", E_OUTOFMEMORY);
    }
}

HRESULT CSyncManager::_connectRemote(const std::u16string& path) {
    constexpr const char16_t* kMethod = u" (CSyncManager::_connectRemote)";
    std::u16string host, rest;
    HRESULT hr = remote_path::split(path, host, rest) ? S_OK : E_INVALIDARG;
    if (SUCCEEDED(hr)) hr = connection_->connectToServer(host, connection_->getClientPort(), true);
    if (FAILED(hr)) return LOG_FAILED(kMethod, hr);
    std::int32_t accepted = 0;
    hr = connection_->handshakeToServer(accepted);
    // The handshake can go through and still bring a refusal, so `accepted` is tested apart from
    // the call's own result.
    if (SUCCEEDED(hr) && !accepted) hr = E_NET_REFUSED;
    if (FAILED(hr)) LOG_FAILED(kMethod, hr);
    return hr;
}

HRESULT CSyncManager::_checkRemoteFolder(const std::u16string& path) {
    constexpr const char16_t* kMethod = u" (CSyncManager::_checkRemoteFolder)";
    if (!op()) return E_POINTER;
    HRESULT hr = _connectRemote(path);
    if (FAILED(hr)) return hr;
    std::int32_t exists = 0;
    hr = op()->checkFolderExist(path, exists);
    if (SUCCEEDED(hr) && !exists) hr = E_PATH_NOT_FOUND;
    // Locked only after the folder is known to exist. A failure here leaves the connection open;
    // the end steps of a remote task close it.
    if (SUCCEEDED(hr)) hr = op()->lockShareFolder(path);
    if (FAILED(hr)) LOG_FAILED(kMethod, hr);
    return hr;
}

// A path in remote form is handled by the task's transfer type: a remote task reaches it through
// the program's own connection, any other task as an ordinary Windows share, which may first have
// to be connected.
HRESULT CSyncManager::_checkFilePath(const std::u16string& path, std::uint32_t transferType) {
    constexpr const char16_t* kMethod = u" (CSyncManager::_checkFilePath)";
    const bool remoteForm = remote_path::isRemote(path);
    if (transferType == TRANSFER_TYPE_REMOTE && remoteForm) return _checkRemoteFolder(path);
    if (platform::fs::exists(path)) return S_OK;
    HRESULT hr = missingPathError(path);
    if (transferType != TRANSFER_TYPE_REMOTE && remoteForm) {
        // A share that is not connected yet: the user may be asked for credentials.
        std::u16string host, rest;
        // Stands when the path cannot be split into host and rest, so that case is reported as a
        // bad network path without a connection attempt.
        std::uint32_t err = win32::ERROR_BAD_NETPATH;
        if (remote_path::split(path, host, rest))
            err = platform::window::shareConnector().addConnection(mainWindow_->getWindowHandle(), u"\\\\" + host);
        // A connected host does not prove that the folder is there, so after success the path is
        // looked up again, and the reason found now replaces the earlier one.
        if (err != 0)
            hr = hresultFromWin32(err);
        else
            hr = platform::fs::exists(path) ? S_OK : missingPathError(path);
    }
    if (FAILED(hr)) LOG_FAILED(kMethod, hr);
    return hr;
}

// Mail folders are looked up through the operator, not the file system. A remote form leads to the
// connection whatever the transfer type.
HRESULT CSyncManager::_checkEmailPath(const std::u16string& path) {
    if (!op()) return E_POINTER;
    if (remote_path::isRemote(path)) return _checkRemoteFolder(path);
    std::int32_t exists = 0;
    HRESULT hr = op()->checkFolderExist(path, exists);
    if (SUCCEEDED(hr) && !exists) hr = E_PATH_NOT_FOUND;
    if (FAILED(hr)) LOG_FAILED(u" (CSyncManager::_checkEmailPath)", hr);
    return hr;
}

HRESULT CSyncManager::_syncTask(_DUVA_TASK_CONTEXT& context) {
    try {
        if (!pairs()) return E_POINTER;
        if (context.task.keepRestorePoints) {
            HRESULT hr = _checkRestoreSpace(context);
            if (FAILED(hr)) {
                // When there is no room for the restore data, none of the pairs is carried out,
                // since what they replace could not be kept; they are handed over as skipped.
                pairs()->skipPairList(context.pairs, context);
                return hr;
            }
        }
        return pairs()->processPairList(context.pairs, context);
    } catch (const std::bad_alloc&) {
        freeLists(context);
        return LOG_FAILED(u" (CSyncManager::_syncTask)", E_OUTOFMEMORY);
    }
}

// The counterpart of `_prepareStart`, also run for tasks that failed, so each part is tested
// before it is used. A restore point is saved even after an error, because it records what was
// changed until then.
HRESULT CSyncManager::_notifyFinish(_DUVA_TASK_CONTEXT& context) {
    constexpr const char16_t* kMethod = u" (CSyncManager::_notifyFinish)";
    const _DUVA_TASK_DATA& task = context.task;
    _unlockTask(context);
    if (task.keepRestorePoints) {
        if (restorePoint_) {
            HRESULT hr = restorePoint_->save();
            if (FAILED(hr)) LOG_FAILED(kMethod, hr);
        } else {
            LOG_FAILED(kMethod, E_POINTER);
        }
    }
    if (task.transferType == TRANSFER_TYPE_REMOTE && connection_ && op()) {
        // Unlocking and reporting the restore size both need the connection, so the socket is
        // closed last.
        op()->unlockShareFolder(task.folder2);
        if (task.keepRestorePoints && restorePoint_) connection_->addRestoreSize(restorePoint_->remoteBytes(), 0);
        connection_->closeClientSocket();
    }
    restorePoint_.reset();
    _deleteOperator();
    log_->writeSummary(context);
    log_->uninitialize();
    // Tested after the clean-up, so a task without a row window still gives back its lock,
    // connection and log.
    if (!task.rowWindow) return LOG_FAILED(kMethod, E_POINTER);
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    context.task.lastSyncTime = now;
    const _DUVA_TASK_COUNTERS& c = context.counters;
    // Queued before the message is posted, so the result is there when the row handles it. With 3
    // created, 1 deleted and 2 overwritten the count is 6.
    queue_->pushTaskResult(now, c.created + c.deleted + c.overwritten);
    platform::window::postMessage(task.rowWindow, WM_SYNC_TASK_FINISHED, 0, 0);
    return S_OK;
}
