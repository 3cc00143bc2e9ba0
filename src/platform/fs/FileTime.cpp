/*
 * Converts between Unix times and ticks by shifting the epoch and scaling.
 */
#include "platform/fs/FileTime.h"

namespace platform::fs {

std::uint64_t ticksFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) {
    constexpr std::int64_t kEpochSeconds = static_cast<std::int64_t>(kUnixEpochTicks / kTicksPerSecond);
    // Below this the sum would be negative and wrap to a huge unsigned value.
    if (seconds < -kEpochSeconds) return 0;
    std::uint64_t sinceFiletimeEpoch = static_cast<std::uint64_t>(seconds + kEpochSeconds);
    return sinceFiletimeEpoch * kTicksPerSecond + nanoseconds / 100u;
}

timespec unixFromTicks(std::uint64_t ticks) {
    std::int64_t delta = static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(kUnixEpochTicks);
    std::int64_t sec = delta / static_cast<std::int64_t>(kTicksPerSecond);
    std::int64_t rem = delta % static_cast<std::int64_t>(kTicksPerSecond);
    // Division rounds toward zero, but tv_nsec may not be negative. One tick before 1970 gives sec
    // 0, rem -1, corrected to -1 and 999999900 ns.
    if (rem < 0) {
        rem += static_cast<std::int64_t>(kTicksPerSecond);
        --sec;
    }
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(rem * 100);
    return ts;
}

} // namespace platform::fs
