#pragma once
// Connecting a network share before its folder is used. On Linux a share is a folder that is
// mounted already; the product cannot mount one itself, so the default connector reports the
// share as unreachable. Tests and a desktop layer may install another.
#include <cstdint>
#include <string_view>

#include "platform/window/WindowHandle.h"

namespace platform::window {

class IShareConnector {
public:
    virtual ~IShareConnector() = default;
    // Connects the share `remoteName` (two backslashes and the host, as the path holds it),
    // letting the user be asked for credentials over `owner`. 0 or a Win32 error.
    virtual std::uint32_t addConnection(WindowHandle owner, std::u16string_view remoteName) = 0;
};

// The installed connector, else the default one.
IShareConnector& shareConnector();
// null restores the default.
void setShareConnector(IShareConnector* connector);

} // namespace platform::window
