/*
 * Callers get a usable connector in every case: the installed one, or a built-in one that answers
 * each request with an error.
 */
#include "platform/window/ShareConnector.h"

#include <atomic>

#include "platform/error/HResult.h"

namespace platform::window {

namespace {

class MountedOnlyConnector : public IShareConnector {
public:
    std::uint32_t addConnection(WindowHandle, std::u16string_view) override { return win32::ERROR_BAD_NETPATH; }
};

// Not owned: an installed connector must stay alive until it is replaced and no caller still uses
// the reference.
std::atomic<IShareConnector*> g_connector{nullptr};

} // namespace

IShareConnector& shareConnector() {
    static MountedOnlyConnector fallback;
    IShareConnector* c = g_connector.load();
    return c ? *c : fallback;
}

void setShareConnector(IShareConnector* connector) { g_connector.store(connector); }

} // namespace platform::window
