#pragma once
// File times as the product keeps them: 100-nanosecond ticks since 1601-01-01 UTC.
#include <cstdint>
#include <ctime>

namespace platform::fs {

constexpr std::uint64_t kTicksPerSecond = 10'000'000ull;
// Ticks between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ull;

// Seconds and nanoseconds since 1970 to ticks; the nanoseconds are cut to whole 100 ns.
// Times before 1601 become 0.
std::uint64_t ticksFromUnix(std::int64_t seconds, std::uint32_t nanoseconds);
// Ticks to a timespec (exact: a tick is 100 ns).
timespec unixFromTicks(std::uint64_t ticks);

} // namespace platform::fs
