#include "engine/filter/LocalSeconds.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace engine {

namespace {

constexpr std::uint64_t kTicksPerSecond = 10000000;

// Whole seconds since 1970, rounded toward the past (also before 1970).
std::int64_t wholeUnixSeconds(const KVFILETIME& ft) {
    std::uint64_t t = ft.ticks();
    if (t >= kFileTimeUnixEpoch) return static_cast<std::int64_t>((t - kFileTimeUnixEpoch) / kTicksPerSecond);
    return -static_cast<std::int64_t>((kFileTimeUnixEpoch - t + kTicksPerSecond - 1) / kTicksPerSecond);
}

// Loads the time-zone rules when TZ is not what they were loaded for; localtime_r alone never
// does, and mktime re-reads the zone file on every call.
void loadZoneIfChanged() {
    static std::mutex mutex;
    static bool loaded = false;
    static bool wasSet = false;
    static std::string was;
    const char* tz = std::getenv("TZ");
    std::lock_guard<std::mutex> lock(mutex);
    if (loaded && wasSet == (tz != nullptr) && (!tz || was == tz)) return;
    ::tzset();
    loaded = true;
    wasSet = tz != nullptr;
    was = tz ? tz : "";
}

// Whether the UTC offset stays the same from a day before to a day after: the local time of
// `secs` is then neither doubled nor skipped, and turns back into `secs` itself.
bool steadyOffsetAround(std::time_t secs, const std::tm& local) {
    constexpr std::time_t kWindow = 26 * 3600;   // beyond any shift of a zone's offset
    for (std::time_t at : {secs - kWindow, secs + kWindow}) {
        std::tm other{};
        if (!localtime_r(&at, &other) || other.tm_gmtoff != local.tm_gmtoff || other.tm_isdst != local.tm_isdst)
            return false;
    }
    return true;
}

} // namespace

std::int64_t localSecondsFromFileTime(const KVFILETIME& ft) {
    std::time_t secs = static_cast<std::time_t>(wholeUnixSeconds(ft));
    loadZoneIfChanged();
    std::tm local{};
    if (!localtime_r(&secs, &local)) return 0;
    if (local.tm_year < 0) return 0;  // before 1900
    if (steadyOffsetAround(secs, local)) return static_cast<std::int64_t>(secs);
    local.tm_isdst = -1;              // the system decides, as for any local calendar time
    local.tm_wday = -1;               // set by a successful mktime: -1 is also a real second
    std::time_t back = std::mktime(&local);
    return local.tm_wday < 0 ? 0 : static_cast<std::int64_t>(back);
}

HRESULT localDayAt(std::int64_t storedTime, int hour, int minute, int second, std::int64_t& out) {
    std::time_t t = static_cast<std::time_t>(storedTime);
    std::tm day{};
    if (!localtime_r(&t, &day)) return E_INVALIDARG;
    std::tm at{};
    at.tm_year = day.tm_year;
    at.tm_mon = day.tm_mon;
    at.tm_mday = day.tm_mday;
    at.tm_hour = hour;
    at.tm_min = minute;
    at.tm_sec = second;
    at.tm_isdst = -1;
    std::time_t r = std::mktime(&at);
    // -1 is also 1969-12-31 23:59:59 UTC; the fields tell a real failure apart.
    if (r == static_cast<std::time_t>(-1) && at.tm_year != 69) return E_INVALIDARG;
    out = static_cast<std::int64_t>(r);
    return S_OK;
}

} // namespace engine
