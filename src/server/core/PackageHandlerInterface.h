#pragma once
// How the connection threads reach the request dispatcher. A connection is known by an id that
// is never reused while the server runs (a descriptor number would be, by the next accept).
#include <cstdint>
#include <memory>

#include "platform/error/HResult.h"
#include "platform/net/Socket.h"
#include "platform/sync/ManualResetEvent.h"
#include "wire/Package.h"

using ConnectionId = std::uint64_t;

class IPackageHandler {
public:
    // Serves one packet of the connection. A negative result ends the connection: a type
    // without a handler, a failed file-body exchange, a reply or report that could not be sent.
    virtual HRESULT handlePackage(ConnectionId id, const _PACKAGE& package) = 0;
    // Adds the connection before its first packet is read; a failure when it may not stay (the
    // caller closes it, and starts no worker). `done` is set by the connection's worker as its
    // very last step; the shutdown waits on it.
    virtual HRESULT registerConnection(ConnectionId id, std::shared_ptr<platform::net::ISocket> socket,
                                       std::shared_ptr<platform::sync::ManualResetEvent> done) = 0;
    // Drops the connection's locks in both tables, its mail files, then its record.
    virtual void unregisterConnection(ConnectionId id) = 0;
    virtual ~IPackageHandler();
};
