#include "engine/filter/LocalSeconds.h"

#include <algorithm>
#include <cstddef>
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

constexpr std::int64_t kWindow = 26 * 3600;   // beyond any shift of a zone's offset

// The time-zone rules in use, and spans of time seen to hold no change of the UTC offset: each
// time found steady (below) vouches for kWindow on either side, and overlapping ones join. A
// time whose own window lies inside a span is steady without a look: the times of one tree lie
// close together.
class Zone {
public:
    // Loads the rules when TZ is not what they were loaded for (localtime_r alone never does,
    // and mktime re-reads the zone file on every call); then whether `secs` is known steady.
    // `loads` tells noteSteady which rules were asked.
    bool knownSteady(std::int64_t secs, std::uint64_t& loads) {
        const char* tz = std::getenv("TZ");
        std::lock_guard<std::mutex> lock(mutex_);
        if (!loaded_ || wasSet_ != (tz != nullptr) || (tz && was_ != tz)) {
            ::tzset();
            loaded_ = true;
            wasSet_ = tz != nullptr;
            was_ = tz ? tz : "";
            count_ = 0;
            ++loads_;
        }
        loads = loads_;
        for (std::size_t i = 0; i < count_; ++i)
            if (spans_[i].lo <= secs - kWindow && secs + kWindow <= spans_[i].hi) return true;
        return false;
    }

    void noteSteady(std::int64_t secs, std::uint64_t loads) {
        Span add{secs - kWindow, secs + kWindow};
        std::lock_guard<std::mutex> lock(mutex_);
        if (loads != loads_) return;   // found under rules since replaced
        // Joined with every span it overlaps; those are taken out and the union put back.
        for (std::size_t i = 0; i < count_;) {
            if (spans_[i].lo <= add.hi && add.lo <= spans_[i].hi) {
                add.lo = std::min(add.lo, spans_[i].lo);
                add.hi = std::max(add.hi, spans_[i].hi);
                spans_[i] = spans_[--count_];
            } else {
                ++i;
            }
        }
        if (count_ < kSpans) {
            spans_[count_++] = add;
        } else {
            spans_[next_] = add;
            next_ = (next_ + 1) % kSpans;
        }
    }

private:
    struct Span {
        std::int64_t lo, hi;
    };
    static constexpr std::size_t kSpans = 8;

    std::mutex mutex_;
    bool loaded_ = false;
    bool wasSet_ = false;
    std::string was_;
    std::uint64_t loads_ = 0;
    Span spans_[kSpans]{};
    std::size_t count_ = 0;
    std::size_t next_ = 0;
};

Zone& zone() {
    static Zone z;
    return z;
}

// Whether the UTC offset stays the same from a day before to a day after: the local time of
// `secs` is then neither doubled nor skipped, and turns back into `secs` itself.
bool steadyOffsetAround(std::time_t secs, const std::tm& local) {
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
    // A span only ever holds times from 1900 on (each looked at below), so a time whose window
    // it holds is from 1900 on too.
    std::uint64_t loads = 0;
    if (zone().knownSteady(secs, loads)) return static_cast<std::int64_t>(secs);
    std::tm local{};
    if (!localtime_r(&secs, &local)) return 0;
    if (local.tm_year < 0) return 0;  // before 1900
    if (steadyOffsetAround(secs, local)) {
        zone().noteSteady(secs, loads);
        return static_cast<std::int64_t>(secs);
    }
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
