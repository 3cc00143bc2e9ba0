#pragma once
// The number of descriptors this process may hold open.
#include <cstdint>

namespace platform::process {

// Raises the soft limit to the hard one (a server holds many connections, each more than one
// descriptor; the usual soft limit of 1,024 is far below what the system allows). 0 or the
// errno; `before` and `after` are the soft limit before and after the raise.
int raiseOpenFileLimit(std::uint64_t& before, std::uint64_t& after);

} // namespace platform::process
