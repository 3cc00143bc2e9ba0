/*
 * Lets one client per user go on and turns later starts into a request to the running one. The
 * first start finds no existing mutex and keeps it through the caller's object. A later start
 * gives the handle back, then sends the activate message to the client's window class, and its
 * answer is End whether or not the message arrived.
 */
#include "client/app/SingleInstance.h"

#include <chrono>
#include <thread>

#include "common/ProductNames.h"
#include "common/log/DebugLog.h"
#include "platform/error/HResult.h"
#include "platform/ipc/ClassMessage.h"

namespace {

constexpr std::uint32_t kAnswerMs = 2000;
// The holder may still be starting: its window is looked for this long.
constexpr auto kWindowWait = std::chrono::seconds(5);
constexpr auto kRetryStep = std::chrono::milliseconds(100);

} // namespace

InstanceCheck checkSingleInstance(platform::lock::NamedMutex& mutex) {
    constexpr const char16_t* kMethod = u" (CKavoApp::checkSingleInstance)";
    bool existed = false;
    if (std::uint32_t err = platform::lock::NamedMutex::create(product::kClientInstanceMutex, true, mutex, existed)) {
        LOG_FAILED(kMethod, hresultFromWin32(err));
        return InstanceCheck::End;
    }
    if (!existed) return InstanceCheck::GoOn;
    // This start never becomes the holder, so it gives up its handle before the wait.
    mutex.close();
    const auto giveUp = std::chrono::steady_clock::now() + kWindowWait;
    for (;;) {
        const std::uint32_t err =
            platform::ipc::sendClassMessage(product::kClientWindowClass, product::kActivateMessage, kAnswerMs);
        if (err == 0) break;
        // Only ERROR_FILE_NOT_FOUND is tried again, every 100 ms for up to 5 seconds; any other
        // error is logged and ends the loop at once.
        if (err != win32::ERROR_FILE_NOT_FOUND || std::chrono::steady_clock::now() >= giveUp) {
            LOG_FAILED(kMethod, hresultFromWin32(err));
            break;
        }
        std::this_thread::sleep_for(kRetryStep);
    }
    return InstanceCheck::End;
}
