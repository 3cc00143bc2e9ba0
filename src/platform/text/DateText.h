#pragma once
// A moment as the user's locale writes a date and a time by default: the windows' dates and the
// task log's start line share it.
#include <cstdint>
#include <string>

namespace platform {

// Seconds since 1970 as local time in the form of the locale the environment names for times
// (LC_ALL, LC_TIME, LANG): its date, a blank and its time.
std::u16string localeDateTimeText(std::int64_t unixSeconds);

} // namespace platform
