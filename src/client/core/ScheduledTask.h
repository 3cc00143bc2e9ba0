#pragma once
// The task number given with "/sched" on the command line: 0 for an interactive start. Set at
// start-up, read by the main window through the UI manager.
#include <cstdint>

std::int32_t scheduledTaskNumber();
void setScheduledTaskNumber(std::int32_t number);
