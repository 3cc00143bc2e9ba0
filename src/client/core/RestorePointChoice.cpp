#include "client/core/RestorePointChoice.h"

#include <algorithm>

RestorePointList pointsFrom(const RestorePointList& points, const RestorePointKey& chosen) {
    if (std::none_of(points.begin(), points.end(), [&](const CRestorePoint& p) { return chosen.matches(p); })) return {};
    RestorePointList kept = points;
    pruneRestorePointList(kept, chosen.creationTime);
    // Points of the chosen one's second listed before it are older than it.
    for (const CRestorePoint& point : points) {
        if (chosen.matches(point)) break;
        if (point.creationTime() == chosen.creationTime)
            kept.remove_if([&](const CRestorePoint& p) { return p.descriptionPath() == point.descriptionPath(); });
    }
    return kept;
}
