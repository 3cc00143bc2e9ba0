#pragma once
// One accepted client connection and its worker: registered with the dispatcher by the accept
// thread before the worker serves anything, it serves packets until one fails (the first one
// the accept thread read, when it gave one), then closes the connection, unregisters it (which
// drops its locks and mail files) and, as its very last step, sets the done latch that the
// shutdown waits on.
#include <memory>
#include <optional>

#include "platform/net/Socket.h"
#include "platform/sync/ManualResetEvent.h"
#include "server/core/PackageHandlerInterface.h"
#include "server/core/ServerSeams.h"

class CAcceptedSocket {
public:
    CAcceptedSocket(ConnectionId id, std::shared_ptr<platform::net::ISocket> socket, IPackageHandler* handler,
                    std::shared_ptr<platform::sync::ManualResetEvent> done, const ServerSeams& seams,
                    std::optional<_PACKAGE> first = std::nullopt);

    // The worker: serves packets while they succeed, then ends the connection.
    static void workThread(std::unique_ptr<CAcceptedSocket> self);
    // Reads one packet and hands it to the dispatcher. A negative result ends the connection.
    // No wait of it has a limit of its own: a connection not through a handshake yet has the
    // admission's deadline, an accepted one stays while its peer is alive.
    HRESULT processPackage();

private:
    ConnectionId id_;
    std::shared_ptr<platform::net::ISocket> socket_;
    IPackageHandler* handler_;
    std::shared_ptr<platform::sync::ManualResetEvent> done_;
    ILivenessProbe* probe_;
    std::uint32_t maxPayload_;
    std::optional<_PACKAGE> first_;
};
