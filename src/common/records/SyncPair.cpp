/*
 * Ids come from one atomic counter, so the first after a reset is 0.
 */
#include "common/records/SyncPair.h"

std::atomic<std::uint32_t> CPairIdCounter::value_{0};

void CPairIdCounter::reset() { value_.store(0); }

std::uint32_t CPairIdCounter::next() { return value_.fetch_add(1); }
