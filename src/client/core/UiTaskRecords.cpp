/*
 * Builds the starting options, overriding the record's zero defaults only for the interval and
 * dates.
 */
#include "client/core/UiTaskRecords.h"

_UI_TASK_OPTIONS defaultTaskOptions(std::int64_t now) {
    _UI_TASK_OPTIONS options;
    options.dayInterval = 1;
    options.scheduleStartDate = now;
    options.timeOfDay = now;
    options.lowerDate = now;
    options.upperDate = now;
    return options;
}
