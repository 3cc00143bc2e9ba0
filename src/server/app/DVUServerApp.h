#pragma once
// The DVUServer program: command line, UI strings, one instance per machine, the server until
// SIGTERM or SIGINT, and the mail session's end.
//
// With a display (CWindowedServer): the main window in the notification area; a second start
// of the same user fronts the running window and exits 0 (another user's server: the
// DLG_KREL_INALREADYOPEN box, and the running server's process and user on stderr and in the
// log, exit 1); a firewall that keeps other computers from the port is told in a box before the
// window opens, and the start goes on; a port that is taken (by the TCP front, discovery or
// both) is told once, in a box over the window, and the window stays.
// Without a display ("/headless"):
//   - a second instance prints DLG_KREL_INALREADYOPEN and the running server's process and
//     user (also into the log), and exits 1;
//   - a firewall that keeps other computers from the port prints DLG_KREL_FIREWALL; it goes on;
//   - a port that is taken prints DLG_KREL_PORTOCCUPY once and exits 1 (nothing would serve);
//     a UDP port taken while the TCP port is free prints it once and serves without discovery;
//   - SIGTERM or SIGINT stop the server in order and exit 0.
// Without "/headless" and without a display it says how to run it and exits 2.
#include <string>
#include <vector>

#include "platform/lock/NamedMutex.h"

class CDVUServerApp {
public:
    static constexpr int kExitOk = 0;
    static constexpr int kExitFailed = 1;
    static constexpr int kExitUsage = 2;

    // The whole program; `args` are the arguments after the program's name.
    int run(const std::vector<std::u16string>& args);

    // Takes the machine-wide instance mutex; nonzero when this instance must end (another one
    // runs, or the mutex cannot be made), after the text was printed.
    // With `windowed`, a running window of this user is fronted instead (-1: done, end with 0).
    int checkSingleInstance(bool windowed = false);

private:
    platform::lock::NamedMutex instance_;
};
