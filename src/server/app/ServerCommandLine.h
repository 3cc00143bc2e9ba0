#pragma once
// The sharing server's command line. Switches are compared without regard to case:
//   /lang CODE   the UI-string file "UIStrings/CODE.ini"
//   /a           started at logon (the autostart entry's switch)
//   /headless    run without a display
#include <string>
#include <vector>

struct ServerCommandLine {
    // The UI-string file that "/lang" named; empty when none.
    std::u16string uiFile;
    bool startedAtLogon = false;
    bool headless = false;

    // Every argument after the program's own name. The value after "/lang" is examined as a
    // switch too; a later "/lang" replaces an earlier one. A language code longer than 49
    // characters (the file name would not fit its 64) is ignored.
    static ServerCommandLine parse(const std::vector<std::u16string>& args);
};
