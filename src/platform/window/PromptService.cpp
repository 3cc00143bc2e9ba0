/*
 * A question goes to one process-wide service, either directly or by way of the owner window's
 * thread, and the answer comes back as the return value.
 */
#include "platform/window/PromptService.h"

#include <atomic>
#include <string>

#include "platform/window/Window.h"

namespace platform::window {

namespace {
// Held as a plain pointer and not owned here, so the service must outlive its use.
std::atomic<IPromptService*> g_service{nullptr};
}

void setPromptService(IPromptService* service) { g_service.store(service); }

IPromptService* promptService() { return g_service.load(); }

int messageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption, std::uint32_t type) {
    IPromptService* service = promptService();
    if (!service) return 0;
    if (!owner || service->callableFromAnyThread()) return service->messageBox(owner, text, caption, type);
    int answer = 0;
    const std::u16string t(text), c(caption);
    // The references captured here stay valid because this thread blocks until the function has
    // run or can no longer run.
    if (!callOnWindowThread(owner, [&] { answer = service->messageBox(owner, t, c, type); })) return 0;
    return answer;
}

} // namespace platform::window
