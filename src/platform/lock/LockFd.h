#pragma once
#include "platform/handle/UniqueFd.h"

namespace platform::lock {
using LockFd = platform::UniqueFd;
} // namespace platform::lock
