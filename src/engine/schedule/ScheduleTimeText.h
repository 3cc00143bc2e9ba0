#pragma once
// The time texts of the schedule file, read strictly: exactly the digits and separators the
// writer produces, with values that name a real time and date. Parsed fields come back in a
// struct tm (years since 1900, months from 0) with the daylight-saving flag left to the system.
#include <ctime>
#include <string>
#include <string_view>

// "hh:mm:ss" (ActionTimeInday); sets tm_hour, tm_min and tm_sec only.
bool parseScheduleTimeOfDay(std::u16string_view text, std::tm& out);
// "yyyymmdd" (StartDate); sets the date and 00:00:00.
bool parseScheduleDate(std::u16string_view text, std::tm& out);
// "yyyymmdd hh:mm:ss" (LastActionTime).
bool parseScheduleDateTime(std::u16string_view text, std::tm& out);
// The LastActionTime text of a local time.
std::u16string formatScheduleDateTime(const std::tm& time);
