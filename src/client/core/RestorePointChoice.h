#pragma once
// Which restore points a restore or an extract from a chosen point takes: the chosen one and
// every newer one, newest first. A point is told by its creation time, and two points of one
// second by their place in the list (oldest first), so that the older of them stays out.
#include <cstdint>
#include <string>

#include "engine/restore/RestorePoint.h"

// A listed point as a window keeps it: its creation time and its description file.
struct RestorePointKey {
    std::int64_t creationTime = 0;
    std::u16string description;

    static RestorePointKey of(const CRestorePoint& point) { return {point.creationTime(), point.descriptionPath()}; }
    bool matches(const CRestorePoint& point) const {
        return point.creationTime() == creationTime && point.descriptionPath() == description;
    }
};

// The points from `chosen` on, newest first; empty when `chosen` is not in the list.
RestorePointList pointsFrom(const RestorePointList& points, const RestorePointKey& chosen);
