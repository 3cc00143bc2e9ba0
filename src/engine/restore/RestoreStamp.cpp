/*
 * Builds the folder name of a restore point from its creation time and a drawn number.
 */
#include "engine/restore/RestoreStamp.h"

#include <chrono>
#include <ctime>

#include "platform/text/Format.h"

IStampRandom::~IStampRandom() = default;

CTickStampRandom::CTickStampRandom()
    : engine_(static_cast<std::minstd_rand::result_type>(
          std::chrono::steady_clock::now().time_since_epoch().count())) {}

int CTickStampRandom::next() { return range_(engine_); }

std::u16string formatRestoreStamp(std::int64_t creationTime, int random) {
    std::time_t t = static_cast<std::time_t>(creationTime);
    std::tm local{};
    localtime_r(&t, &local);
    // tm counts years from 1900 and months from 0, so 124 and 2 print as "202403". The random part
    // is padded, 42 to "00042", which keeps the length fixed.
    return platform::format(u"%4d%02d%02d%02d%02d%02d%05d", local.tm_year + 1900, local.tm_mon + 1,
                            local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, random);
}
