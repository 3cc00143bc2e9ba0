#pragma once
// Whole calendar days between two local dates. Days are counted on the dates themselves, so a
// day of 23 or 25 hours around a daylight-saving change still counts as one.
#include <ctime>

// Days from `date` (its year, month and day) to the local date of `now`; negative when `date`
// lies after today.
long daysSinceDate(const std::tm& date, std::time_t now);

// Days since 1970-01-01 of a calendar date (month 1 to 12), proleptic Gregorian.
long daysFromCivil(long year, unsigned month, unsigned day);
