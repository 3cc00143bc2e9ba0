#pragma once
// Whether the PC at the other end of a connection still answers on the local network. Every
// empty second of a wait asks it (NetworkHelper::verifyConnection), so that a peer whose PC was
// switched off ends the wait instead of holding it for ever.
#include "platform/error/HResult.h"
#include "platform/net/Socket.h"

class ILivenessProbe {
public:
    virtual ~ILivenessProbe();
    // 0 when the peer answers (a peer on this PC always does), else the failure: 0x80070043
    // when nobody answered. A readable `wakeFd` (-1 for none) ends the check at once with 0,
    // since whoever signalled it ends the wait itself.
    virtual HRESULT verify(const platform::net::SocketAddress& peer, int wakeFd) = 0;
};

// The probe of this process: ARP requests where it may send them (CAP_NET_RAW and
// CAP_NET_ADMIN), else the kernel's neighbour table.
ILivenessProbe& processLivenessProbe();
