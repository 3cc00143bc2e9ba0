/*
 * Decides from the environment whether an X server is needed and, if so, tries a real connection
 * and closes it again.
 */
#include "client/app/DisplayCheck.h"

#include <cstdlib>
#include <string_view>

#include <xcb/xcb.h>

bool displayAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Only the first three characters count: "offscreen" returns here without a connection, while
    // "xcb" goes on to DISPLAY.
    if (platform && *platform && std::string_view(platform).substr(0, 3) != "xcb") return true;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    // The connection the toolkit's X11 platform would make.
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    // xcb_connect returns an object even when connecting failed, so the error must be asked for,
    // and the object is released in both cases.
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (connection) xcb_disconnect(connection);
    return ok;
}
