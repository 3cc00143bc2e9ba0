/*
 * Sends a message by window class, with a bounded wait, to the interactive client's window and
 * logs any failure other than there being no such window.
 */
#include "client/core/RunResultNotice.h"

#include "common/ProductNames.h"
#include "common/log/DebugLog.h"
#include "platform/error/HResult.h"
#include "platform/ipc/ClassMessage.h"

void tellInteractiveClientOfRunResults() {
    const std::uint32_t err =
        platform::ipc::sendClassMessage(product::kClientWindowClass, product::kRunResultsMessage, kRunResultNoticeWaitMs);
    // No interactive client: nobody to tell.
    if (err != 0 && err != win32::ERROR_FILE_NOT_FOUND)
        LOG_FAILED(u" (tellInteractiveClientOfRunResults)", hresultFromWin32(err));
}
