/*
 * Builds a task's mutex name and takes the lock by creating that mutex. Being the one that creates
 * it counts as holding it, so nothing here waits.
 */
#include "engine/syncmgr/TaskLock.h"

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "platform/lock/NamedMutex.h"

namespace {
constexpr std::u16string_view kTaskMutexPrefix = u"Local\\DVU_TASK_Mutex_";
} // namespace

std::u16string taskLockName(std::u16string_view taskName) {
    std::u16string name(kTaskMutexPrefix);
    name += taskName;
    return name;
}

HRESULT takeTaskLock(std::u16string_view taskName, std::shared_ptr<void>& lock) {
    auto mutex = std::make_shared<platform::lock::NamedMutex>();
    bool existed = false;
    const std::uint32_t err = platform::lock::NamedMutex::create(taskLockName(taskName), false, *mutex, existed);
    if (err != 0) return LOG_FAILED(u" (takeTaskLock)", hresultFromWin32(err));
    // The handle to an existing mutex is closed at once; kept open, it would hold the name after
    // the real holder drops its own.
    if (existed) {
        mutex->close();
        return E_ALREADY_EXISTS;
    }
    lock = std::move(mutex);
    return S_OK;
}
