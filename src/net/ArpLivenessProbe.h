#pragma once
// The liveness check as the system makes it: the peer's neighbour entry is deleted, then up to
// five ARP requests ask for the peer on the interface of its subnet, one second each. Needs
// CAP_NET_RAW and CAP_NET_ADMIN.
#include "net/LivenessProbe.h"

class CArpLivenessProbe final : public ILivenessProbe {
public:
    HRESULT verify(const platform::net::SocketAddress& peer, int wakeFd) override;
};
