#pragma once
// The connection of one CConnectionManager to its server. Requests take the socket for their
// whole exchange; another thread may close the connection at any time, which only aborts the
// socket (its waits end at once) - the descriptor is closed when the last user lets go of it,
// never under a thread that still uses it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/error/HResult.h"
#include "platform/net/PosixSocket.h"

class ClientSideSocket {
public:
    ClientSideSocket() = default;
    ~ClientSideSocket();
    ClientSideSocket(const ClientSideSocket&) = delete;
    ClientSideSocket& operator=(const ClientSideSocket&) = delete;

    // A new TCP socket in place of the one before (which is closed).
    HRESULT create();
    // Closes any open socket, makes a new one and connects it to the dotted IPv4 address. A
    // close() from another thread ends the connect at once (0x800704C7).
    HRESULT connectToServer(const std::u16string& ip, std::uint16_t port);
    // Closes the connection, from any thread.
    void close();
    // The socket for one exchange; null while closed.
    std::shared_ptr<platform::net::ISocket> acquire() const;
    // Closes the connection if `used` is still it (after a failure that left it useless).
    void closeIf(const std::shared_ptr<platform::net::ISocket>& used);
    bool isOpen() const;

private:
    HRESULT _create(std::shared_ptr<platform::net::PosixSocket>& fresh);

    mutable std::mutex mutex_;
    std::shared_ptr<platform::net::ISocket> socket_;
};
