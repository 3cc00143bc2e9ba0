#pragma once
// The name of a restore-point folder: the local date and time of its creation and a random
// part, "%4d%02d%02d%02d%02d%02d%05d" (19 digits).
#include <cstdint>
#include <random>
#include <string>

constexpr int kStampRandomMax = 32767;

// Where the random part comes from; a new point draws again while its name is taken.
class IStampRandom {
public:
    virtual ~IStampRandom();
    // 0 to kStampRandomMax.
    virtual int next() = 0;
};

// Seeded with the tick count when made.
class CTickStampRandom : public IStampRandom {
public:
    CTickStampRandom();
    int next() override;

private:
    std::minstd_rand engine_;
    std::uniform_int_distribution<int> range_{0, kStampRandomMax};
};

// The stamp of a point created at `creationTime` (seconds since 1970, UTC).
std::u16string formatRestoreStamp(std::int64_t creationTime, int random);
