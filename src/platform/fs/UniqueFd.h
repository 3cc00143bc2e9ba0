#pragma once
#include "platform/handle/UniqueFd.h"

namespace platform::fs {
using UniqueFd = platform::UniqueFd;
} // namespace platform::fs
