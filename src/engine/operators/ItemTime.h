#pragma once
// The time test of two items: each time becomes whole local seconds first, then times at most
// two seconds apart count as the same.
#include "common/records/KvFileTime.h"

namespace engine {

// 0 when the two times count as the same, > 0 when `a` is newer, < 0 when `b` is newer.
int compareItemTimes(const KVFILETIME& a, const KVFILETIME& b);

} // namespace engine
