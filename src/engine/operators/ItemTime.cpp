#include "engine/operators/ItemTime.h"

#include "engine/filter/LocalSeconds.h"

namespace engine {

int compareItemTimes(const KVFILETIME& a, const KVFILETIME& b) {
    // The same whole second gives the same local second, whatever the zone: the usual case of
    // an unchanged file needs no zone look-up.
    constexpr std::uint64_t kTicksPerSecond = 10000000;
    if (a.ticks() / kTicksPerSecond == b.ticks() / kTicksPerSecond) return 0;
    const std::int64_t s = localSecondsFromFileTime(a);
    const std::int64_t t = localSecondsFromFileTime(b);
    if (s >= t - 2 && s <= t + 2) return 0;
    return s > t ? 1 : -1;
}

} // namespace engine
