#pragma once
// The client program's start and end: the command line, one interactive client per user, the
// UI-string file, the display check, the main window as the program's loop, and the clean-up at
// exit after every start.
#include <string>
#include <vector>

#include "platform/lock/NamedMutex.h"

class CKavoApp {
public:
    // The program's exit code: 0, also when another client was brought to the front instead;
    // 1 when the UI strings, the display or the main window could not be had.
    int run(int argc, char** argv);

private:
    int initInstance(int& argc, char** argv);
    void exitInstance();

    platform::lock::NamedMutex instanceMutex_;
};
