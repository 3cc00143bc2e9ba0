/*
 * Gives the notifier interface its out-of-line virtual destructor.
 */
#include "engine/schedule/SchedulerNotifier.h"

ISchedulerNotifier::~ISchedulerNotifier() = default;
