#pragma once
// An 8-byte file time: 100-nanosecond units since 1601-01-01 UTC, in two 32-bit halves.
#include <cstdint>

struct KVFILETIME {
    std::uint32_t dwLowDateTime = 0;
    std::uint32_t dwHighDateTime = 0;

    static constexpr KVFILETIME fromTicks(std::uint64_t ticks) {
        return KVFILETIME{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
    }
    constexpr std::uint64_t ticks() const {
        return (static_cast<std::uint64_t>(dwHighDateTime) << 32) | dwLowDateTime;
    }
    friend constexpr bool operator==(const KVFILETIME& a, const KVFILETIME& b) { return a.ticks() == b.ticks(); }
};

// 100-ns ticks between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ull;
// What a new record holds: 2000-01-01 00:00:00 UTC.
constexpr std::uint64_t kFileTimeDefaultTicks = 0x01BF53EB256D4000ull;

constexpr KVFILETIME defaultFileTime() { return KVFILETIME::fromTicks(kFileTimeDefaultTicks); }

// Whole seconds since 1970; 0 for a time before 1970.
constexpr std::int64_t unixSecondsOf(const KVFILETIME& t) {
    const std::uint64_t ticks = t.ticks();
    return ticks < kFileTimeUnixEpoch ? 0 : static_cast<std::int64_t>((ticks - kFileTimeUnixEpoch) / 10000000ull);
}
