#pragma once
// The liveness check of a process that may not send ARP requests itself: up to five looks at
// the kernel's neighbour entry for the peer, one second apart. An entry that is missing, failed
// or only remembered (stale) is nudged with an empty datagram to the peer's discard port, which
// makes the kernel ask the network again; an entry the kernel confirmed counts as alive.
#include "net/LivenessProbe.h"

class CNeighbourLivenessProbe final : public ILivenessProbe {
public:
    HRESULT verify(const platform::net::SocketAddress& peer, int wakeFd) override;
};
