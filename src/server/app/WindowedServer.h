#pragma once
// The sharing server with its windows: the Qt application, the main window in the
// notification area, and the class window through which a second start of the same user
// fronts this one. SIGTERM, SIGINT and the end of the session stop the server without the exit
// question; Exit from the icon's menu asks first when clients are connected.
#include <string>

#include "platform/process/SignalChannel.h"
#include "server/app/ServerCommandLine.h"
#include "server/app/StopDeadline.h"
#include "server/core/ServerSeams.h"

class CWindowedServer {
public:
    // The class a running server's window answers to.
    static constexpr char16_t kClassName[] = u"BRIMVALE_KAVO_SYNCHRONIZATION_SERVER_UTILITY";
    // The message that fronts it.
    static constexpr char16_t kActivate[] = u"activate";

    // A display to open windows on: an X or Wayland display, or a Qt platform named outright.
    static bool hasDisplay();
    // Fronts the window of this user's running server; false when there is none.
    static bool activateRunning();

    // The "already running" box, when no running window could be fronted.
    static void tellAlreadyRunning(const std::u16string& text, const std::u16string& caption);

    // Runs until Exit, a signal or the session's end; the program's exit code. `deadline` is
    // armed as the stop begins.
    int run(const ServerCommandLine& line, platform::process::SignalChannel& stopSignals, ServerSeams seams,
            CStopDeadline& deadline);
};
