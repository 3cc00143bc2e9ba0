#include "scheduler/SchedulerProgram.h"

// The command line is not used.
int main() { return runSchedulerProgram(); }
