// The restore-space check a sync makes before it carries out a task that keeps restore points.
#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "dataio/RemotePath.h"
#include "engine/interfaces/Interface.h"
#include "engine/syncmgr/SyncManager.h"
#include "platform/window/PromptService.h"

namespace {

constexpr std::uint64_t kMegabyte = 1048576;

// Unsigned subtraction would wrap to a huge room when more is stored than the limit allows, as
// after the limit was lowered: limit 100 and used 130 give 0.
std::uint64_t roomLeft(std::uint64_t limit, std::uint64_t used) { return limit > used ? limit - used : 0; }

} // namespace

// The limit is set in megabytes and compared in bytes: 500 becomes 524,288,000. For a local task
// the replaced data of both folders is charged to this PC; otherwise each side is measured against
// its own store.
HRESULT CSyncManager::_checkRestoreSpace(_DUVA_TASK_CONTEXT& context) {
    const std::uint64_t limit = CRestorePoint::getLimitSize() * kMegabyte;
    std::uint64_t current = 0;
    CRestorePoint::getCurrentSize(current);
    const std::uint64_t room = roomLeft(limit, current);
    if (context.task.transferType == TRANSFER_TYPE_LOCAL) return _checkLocalRestoreSpace(context, limit, room);
    return _checkRemoteRestoreSpace(context, limit, room);
}

// Asks from the worker thread, over the window the operator names for the current run, or over the
// main window when there is none. Any answer but yes counts as a refusal.
bool CSyncManager::_askToFreeSpace() {
    CInterface* owner = op() ? op()->runState().questionWindow() : nullptr;
    if (!owner) owner = mainWindow_;
    namespace pw = platform::window;
    return pw::messageBox(owner->getWindowHandle(), freeSpaceQuestion_, caption_, pw::MB_YESNO | pw::MB_ICONQUESTION) ==
           pw::IDYES;
}

HRESULT CSyncManager::_checkLocalRestoreSpace(const _DUVA_TASK_CONTEXT& context, std::uint64_t limit,
                                              std::uint64_t room) {
    // With a limit of 1000 and 700 used, the room is 300: a need of 450 asks the user and releases
    // 150, while a need of 1200 is turned down without a question, since even an empty store could
    // not hold it.
    const std::uint64_t need = context.counters.bytesToReplace1 + context.counters.bytesToReplace2;
    if (need <= room) return S_OK;
    if (need > limit) return E_RESTORE_TOO_SMALL;
    if (!_askToFreeSpace()) return E_RESTORE_FULL;
    HRESULT hr = CRestorePoint::releaseSpace(need - room);
    if (FAILED(hr)) LOG_FAILED(u" (CSyncManager::_checkLocalRestoreSpace)", hr);
    return hr;
}

// Needs the open connection and the restore point made by `_resetSyncEngine`. It creates the
// server side of this run's point, then compares folder1's bytes with the room here and folder2's
// with the room on the server.
HRESULT CSyncManager::_checkRemoteRestoreSpace(const _DUVA_TASK_CONTEXT& context, std::uint64_t limit,
                                               std::uint64_t room) {
    constexpr const char16_t* kMethod = u" (CSyncManager::_checkRemoteRestoreSpace)";
    std::u16string host, rest;
    if (!remote_path::isRemote(context.task.folder2) || !remote_path::split(context.task.folder2, host, rest))
        return LOG_FAILED(kMethod, E_INVALIDARG);
    const std::u16string hostPrefix = u"\\\\" + host;
    if (!restorePoint_) return LOG_FAILED(kMethod, E_POINTER);
    RETURN_IF_FAILED(kMethod, restorePoint_->createRemotePoint(hostPrefix, connection_.get()));
    {
        // The task's points as they stand: what a run that died left there goes (this run's
        // own point is held).
        RestorePointList points;
        CRestorePoint::loadRestorePoint(points, context.task.taskNo, connection_.get());
    }
    std::uint64_t serverCurrent = 0;
    if (FAILED(connection_->getRestoreSize(serverCurrent))) serverCurrent = 0;
    std::uint64_t serverRoom = roomLeft(limit, serverCurrent);
    const std::uint64_t localNeed = context.counters.bytesToReplace1;
    const std::uint64_t serverNeed = context.counters.bytesToReplace2;
    if (localNeed <= room && serverNeed <= serverRoom) return S_OK;
    // Tested before anything is cleaned or asked, because no freeing brings a need above the whole
    // limit into the store.
    if (localNeed > limit || serverNeed > limit) return E_RESTORE_TOO_SMALL;

    std::uint64_t localFreed = 0, serverFreed = 0;
    CRestorePoint::cleanInvalidRestorePoint(hostPrefix, connection_.get(), localFreed, serverFreed);
    // What the clean-up freed on each side counts as room, so fewer of the valid points have to
    // go: with a need of 260 and a room of 150 that grows by 50, `releaseSpace` is asked for 60
    // instead of 110.
    room += localFreed;
    serverRoom += serverFreed;
    if (!_askToFreeSpace()) return E_RESTORE_FULL;
    if (localNeed > room) RETURN_IF_FAILED(kMethod, CRestorePoint::releaseSpace(localNeed - room));
    if (serverNeed > serverRoom) {
        RETURN_IF_FAILED(kMethod,
                         CRestorePoint::releaseServerSpace(hostPrefix, serverNeed - serverRoom, connection_.get()));
    }
    return S_OK;
}
