/*
 * Gives the socket interface its out-of-line destructor, which anchors the vtable here.
 */
#include "platform/net/Socket.h"

namespace platform::net {

ISocket::~ISocket() = default;

} // namespace platform::net
