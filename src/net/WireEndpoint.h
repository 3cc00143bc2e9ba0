#pragma once
// One end of a connection as the wire functions use it: the socket, and the check that the
// peer's PC is still there, which every empty second of a wait runs.
#include "net/LivenessProbe.h"
#include "platform/net/Socket.h"

struct WireEndpoint {
    platform::net::ISocket& socket;
    ILivenessProbe& probe;
};
