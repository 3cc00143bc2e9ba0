#pragma once
// The DVUServer program: command line, UI strings, one instance per machine, the server until
// SIGTERM or SIGINT, and the mail session's end.
//
// Without a display ("/headless", the only mode until the server's windows exist):
//   - a second instance prints DLG_KREL_INALREADYOPEN and exits 1;
//   - a port that is taken prints DLG_KREL_PORTOCCUPY and exits 1 (nothing would serve);
//   - SIGTERM or SIGINT stop the server in order and exit 0.
// Without "/headless" it says how to run it and exits 2.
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
    int checkSingleInstance();

private:
    platform::lock::NamedMutex instance_;
};
