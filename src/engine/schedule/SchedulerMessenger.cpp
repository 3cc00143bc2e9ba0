/*
 * Asks the scheduler's window to reload the schedule file and logs a failed request.
 */
#include "engine/schedule/SchedulerMessenger.h"

#include "common/log/DebugLog.h"
#include "engine/schedule/SchedulerWindow.h"
#include "platform/error/HResult.h"
#include "platform/ipc/ClassMessage.h"

void CSchedulerMessenger::scheduleChanged() {
    std::uint32_t err = platform::ipc::sendClassMessage(kSchedulerWindowClass, kSchedulerReloadMessage, kAnswerWaitMs);
    // ERROR_FILE_NOT_FOUND is taken as no scheduler running, which is a normal state and not
    // logged.
    if (err != 0 && err != win32::ERROR_FILE_NOT_FOUND)
        LOG_FAILED(u" (CSchedulerMessenger::scheduleChanged)", hresultFromWin32(err));
}
