/*
 * Turns both dates into day numbers and subtracts them, so hours never enter the difference.
 */
#include "scheduler/DayCount.h"

long daysFromCivil(long y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last. For 1970-01-01: y 1969, era 4,
    // yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

long daysSinceDate(const std::tm& date, std::time_t now) {
    std::tm today{};
    localtime_r(&now, &today);
    long from = daysFromCivil(date.tm_year + 1900L, static_cast<unsigned>(date.tm_mon + 1),
                              static_cast<unsigned>(date.tm_mday));
    long to = daysFromCivil(today.tm_year + 1900L, static_cast<unsigned>(today.tm_mon + 1),
                            static_cast<unsigned>(today.tm_mday));
    return to - from;
}
