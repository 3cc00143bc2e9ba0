#pragma once
// The logger's steps, one function each. Settings are read once per process, at first use.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Export.h"
#include "common/log/DebugLog.h"

namespace debuglog {

constexpr std::size_t kLineUnits = 512;  // with the terminating zero

enum Destination : int { DEST_OFF = 0, DEST_DEBUGGER = 1, DEST_SHARED_FILE = 2, DEST_APPEND_FILE = 3, DEST_STDERR = 4 };

// "LogSettings.ini" beside the running program of a build tree, in the machine-wide folder of an
// installed one (platform/folders/InstallLayout.h). UTF-8 path.
std::string getLogSettingsPath();
int getLogDestination();
int getLogLevel();
int getLogTimeDateFormat();
int getLogSourceFileFormat();
std::string getDebugLogFileName();

// The parts of a line. `now` is only read for time formats 1 and 2.
DUVA_EXPORT std::u16string formatLogTimePrefix(int timeDateFormat);
DUVA_EXPORT std::u16string formatLogSourcePrefix(const _DEBUG_LOG_SITE& site, int sourceFileFormat);
// Builds the whole line with its line feed, cut to 510 units plus the line feed when longer.
DUVA_EXPORT std::u16string formatDebugLogLine(const std::u16string& timePrefix, const std::u16string& sourcePrefix,
                                              const std::u16string& message);

// Hands a finished line to the destination; returns the units output.
int outputDebugLogLine(int destination, const std::u16string& line);
// Destination 2: the one file of the process, emptied at the first line; -1 when it cannot be opened.
int getSharedLogFile();
// Writes the line as 8-bit text (UTF-8; what cannot be converted becomes '?') in one call.
bool writeNarrowLogLine(int fd, const std::u16string& line);

} // namespace debuglog
