#pragma once
// What the dispatcher keeps of one client connection. Only the connection's own worker uses
// it, except the shutdown, which may abort the socket and cancel the file object's work.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "dataio/Dorvik.h"
#include "platform/net/Socket.h"
#include "platform/sync/ManualResetEvent.h"
#include "server/core/PackageHandlerInterface.h"
#include "server/core/PathGuardCache.h"

struct ServerConnection {
    ConnectionId id = 0;
    std::shared_ptr<platform::net::ISocket> socket;
    // Its descriptor, watched by the TCP front while a question about it is open (-1: none).
    int fd = -1;
    std::shared_ptr<platform::sync::ManualResetEvent> done;
    // A handshake was accepted (a later one that is not ends the connection); the computer and
    // user of the trusted entry its identity matched then, which name its restore folder and
    // restore size (empty: none).
    std::atomic<bool> accepted{false};
    std::u16string trustedComputer, trustedUser;
    // Its restore folder, named by those (empty: none).
    std::u16string restoreFolder;
    // Its own mail files (empty when the server's settings folder could not be named).
    std::u16string messageFile, transferFolder;
    // Its path guard, with the allowed places kept between requests.
    PathGuardCache guard;
    // It sent a request along with a put's body: a client that stamps what it puts (its puts
    // into the shares wait for their stamps from then on).
    bool stampsPuts = false;
    // The work folders its file object was last given.
    std::vector<std::u16string> workFolders;
    // The connection's own file object (its cancel flags are its own); null when it could not
    // be made.
    std::unique_ptr<CDorvik> dorvik;
};
