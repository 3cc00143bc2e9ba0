/*
 * Names the real passwd file and root that main passes to the clean-up.
 */
#include "cleanup/SweeproEnvironment.h"

SweeproEnvironment machineEnvironment() { return SweeproEnvironment{"/etc/passwd", "/"}; }
