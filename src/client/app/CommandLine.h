#pragma once
// The client's command line: "/lang" with a language code and "/sched" with a task number, the
// options matched without regard to case, each taking the argument after it; a later pair wins.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ClientCommandLine {
    bool languageGiven = false;
    std::u16string languageFile;  // "UIStrings/<code>.ini"
    std::u16string taskNumberText;
};

// `args` as main gets them, the program first. A language code names a file, so it must be 1
// to 8 letters or digits: any other "/lang" value is ignored (logged), never cut to fit.
ClientCommandLine parseCommandLine(const std::vector<std::string>& args);
// The whole text read as a decimal number from 1 up; 0 (an interactive start) for anything else.
std::int32_t parseTaskNumber(std::u16string_view text);
bool isLanguageCode(std::u16string_view code);
