#pragma once
// Whether the window toolkit will find a display, asked before it is started: without one the
// toolkit ends the program with an abort of its own, which a user should never see.

// The message the client prints instead.
inline constexpr const char* kNoDisplayMessage =
    "DuvaUtil needs a graphical display: start it in a desktop session, or under xvfb-run.";

// True when QT_QPA_PLATFORM names a platform other than X11; otherwise DISPLAY must be set and
// the X server behind it must accept a connection.
bool displayAvailable();
