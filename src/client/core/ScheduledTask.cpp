/*
 * Keeps the scheduled task's number in one process-wide variable, 0 until set.
 */
#include "client/core/ScheduledTask.h"

namespace {
std::int32_t g_scheduled = 0;
}

std::int32_t scheduledTaskNumber() { return g_scheduled; }

void setScheduledTaskNumber(std::int32_t number) { g_scheduled = number; }
