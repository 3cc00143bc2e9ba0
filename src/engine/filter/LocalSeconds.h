#pragma once
// Item times as the engine compares them: whole seconds of a local calendar time, with daylight
// saving decided by the system's time-zone rules (TZ). Sub-second parts are dropped before any
// comparison, so 10.9 s and 13.0 s lie 3 s apart.
#include <cstdint>

#include "common/records/KvFileTime.h"
#include "platform/error/HResult.h"

namespace engine {

// The file time as local calendar fields turned back into seconds since 1970. A time whose
// local year lies before 1900 gives 0.
std::int64_t localSecondsFromFileTime(const KVFILETIME& ft);

// The calendar day (local) of `storedTime` (seconds since 1970), at the given local hour, minute
// and second, as seconds since 1970. Fails with E_INVALIDARG when the time has no calendar day.
HRESULT localDayAt(std::int64_t storedTime, int hour, int minute, int second, std::int64_t& out);

} // namespace engine
