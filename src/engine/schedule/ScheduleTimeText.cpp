/*
 * Turns the fixed-width texts of the schedule file into struct tm and back. The parsers check the
 * total length first, then pass positions to timeAt and dateAt, which read their numbers through
 * digits. Each parser fills a local tm and copies it out only when the whole text is valid, so a
 * failed parse leaves the caller's value as it was.
 */
#include "engine/schedule/ScheduleTimeText.h"

#include "platform/text/Format.h"

namespace {

// `count` decimal digits at `pos`.
bool digits(std::u16string_view text, std::size_t pos, std::size_t count, int& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        value = value * 10 + (text[i] - u'0');
    }
    return true;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : days[month - 1];
}

// The caller must have checked that eight characters follow `pos`, because the separators are read
// without a bounds check of their own.
bool timeAt(std::u16string_view text, std::size_t pos, std::tm& out) {
    int h = 0, m = 0, s = 0;
    if (!digits(text, pos, 2, h) || text[pos + 2] != u':' || !digits(text, pos + 3, 2, m) ||
        text[pos + 5] != u':' || !digits(text, pos + 6, 2, s))
        return false;
    if (h > 23 || m > 59 || s > 59) return false;
    out.tm_hour = h;
    out.tm_min = m;
    out.tm_sec = s;
    return true;
}

bool dateAt(std::u16string_view text, std::size_t pos, std::tm& out) {
    int y = 0, mo = 0, d = 0;
    if (!digits(text, pos, 4, y) || !digits(text, pos + 4, 2, mo) || !digits(text, pos + 6, 2, d)) return false;
    // The month is tested before daysInMonth uses it as an index. "20240229" passes, "20230229"
    // does not.
    if (y < 1900 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo)) return false;
    out.tm_year = y - 1900;
    out.tm_mon = mo - 1;
    out.tm_mday = d;
    return true;
}

} // namespace

bool parseScheduleTimeOfDay(std::u16string_view text, std::tm& out) {
    // Starts from the caller's value, so date fields already in `out` survive.
    std::tm t = out;
    if (text.size() != 8 || !timeAt(text, 0, t)) return false;
    // With -1, mktime works out for itself whether daylight saving applies.
    t.tm_isdst = -1;
    out = t;
    return true;
}

bool parseScheduleDate(std::u16string_view text, std::tm& out) {
    std::tm t{};
    if (text.size() != 8 || !dateAt(text, 0, t)) return false;
    t.tm_isdst = -1;
    out = t;
    return true;
}

bool parseScheduleDateTime(std::u16string_view text, std::tm& out) {
    std::tm t{};
    if (text.size() != 17 || !dateAt(text, 0, t) || text[8] != u' ' || !timeAt(text, 9, t)) return false;
    t.tm_isdst = -1;
    out = t;
    return true;
}

std::u16string formatScheduleDateTime(const std::tm& t) {
    return platform::format(u"%04d%02d%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                            t.tm_min, t.tm_sec);
}
