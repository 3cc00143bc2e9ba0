#pragma once
// Two connected in-memory socket ends, for tests of code that talks over an ISocket. Each
// direction holds at most `capacity` bytes, so a writer waits for its reader as it would on a
// real connection. Dropping an end is the peer's close; abort() ends the connection for both.
// The peer counts as on this PC.
#include <cstddef>
#include <memory>
#include <utility>

#include "platform/net/Socket.h"

namespace platform::net {

std::pair<std::unique_ptr<ISocket>, std::unique_ptr<ISocket>> makeMemoryPipe(std::size_t capacity = 64 * 1024);

} // namespace platform::net
