/*
 * Builds the default finish time by letting mktime read calendar fields as local time.
 */
#include "engine/interfaces/NotifyRecords.h"

#include <ctime>

std::int64_t defaultTaskResultTime() {
    std::tm t{};
    // Years count from 1900, so 110 is 2010.
    t.tm_year = 110;
    t.tm_mon = 0;
    t.tm_mday = 1;
    // A negative value makes mktime work out daylight saving itself.
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t));
}
