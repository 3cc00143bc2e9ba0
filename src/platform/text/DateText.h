#pragma once
// A moment as the user's locale writes a date and a time by default. This is the one source of
// the windows' dates (rows, lists, date pickers, the log viewer's time stamps) and of the task
// log's start line, so that a window shows one form.
#include <cstdint>
#include <string>

namespace platform {

// The short forms of the locale the environment names for times (LC_ALL, LC_TIME, LANG), as
// strftime patterns made only of plain conversions (%d %e %m %b %B %y %Y %a %A %H %I %k %l %M
// %S %p %%) and literal text: the locale's composites (%D, %T, %r ...) spelled out.
struct DateTimeForm {
    std::string date;
    std::string time;
};
DateTimeForm localeDateTimeForm();

// Seconds since 1970 as local time in that form: its date, a blank and its time.
std::u16string localeDateTimeText(std::int64_t unixSeconds);

} // namespace platform
