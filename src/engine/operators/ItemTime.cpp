#include "engine/operators/ItemTime.h"

#include "engine/filter/LocalSeconds.h"

namespace engine {

int compareItemTimes(const KVFILETIME& a, const KVFILETIME& b) {
    const std::int64_t s = localSecondsFromFileTime(a);
    const std::int64_t t = localSecondsFromFileTime(b);
    if (s >= t - 2 && s <= t + 2) return 0;
    return s > t ? 1 : -1;
}

} // namespace engine
