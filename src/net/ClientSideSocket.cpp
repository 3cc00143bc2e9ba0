/*
 * Holds the current connection as a shared pointer that threads swap, copy or clear under a mutex.
 * The lock covers the pointer alone: connecting and aborting run outside it, so a slow connect
 * cannot hold up a close. An exchange calls acquire, works on its own reference and passes that
 * same pointer to closeIf if it fails.
 */
#include "net/ClientSideSocket.h"

#include <cerrno>
#include <utility>

#include "common/log/DebugLog.h"
#include "platform/net/BufferedSocket.h"
#include "platform/net/HostResolver.h"
#include "platform/net/PosixSocket.h"
#include "platform/net/SocketError.h"
#include "platform/text/Utf.h"

ClientSideSocket::~ClientSideSocket() { close(); }

HRESULT ClientSideSocket::create() {
    std::shared_ptr<platform::net::PosixSocket> fresh;
    return _create(fresh);
}

HRESULT ClientSideSocket::_create(std::shared_ptr<platform::net::PosixSocket>& fresh) {
    std::unique_ptr<platform::net::PosixSocket> made;
    // A failure here comes before the swap, so the previous socket stays in place.
    if (int err = platform::net::PosixSocket::createTcp(made)) {
        LOG_ERR(u" (ClientSideSocket::create)", u"Error at socket(): %ld\n",
                static_cast<long>(platform::net::win32FromSocketErrno(err)));
        return platform::net::hresultFromSocketErrno(err);
    }
    fresh = std::move(made);
    std::shared_ptr<platform::net::ISocket> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old = std::exchange(socket_, fresh);
    }
    if (old) old->abort();
    return S_OK;
}

HRESULT ClientSideSocket::connectToServer(const std::u16string& ip, std::uint16_t port) {
    constexpr const char16_t* kMethod = u" (ClientSideSocket::connectToServer)";
    std::uint32_t address = 0;
    // Parsed before close(), so a malformed address leaves an existing connection untouched.
    if (!platform::net::parseDotted(platform::toUtf8(ip), address)) return LOG_FAILED(kMethod, E_INVALIDARG);
    close();
    std::shared_ptr<platform::net::PosixSocket> socket;
    RETURN_IF_FAILED(kMethod, _create(socket));
    // Published before it connects, so that a close from another thread reaches the connect.
    int err = socket->connect({true, address, port});
    if (err != 0) {
        // Clears the member only if it still holds this socket; one installed meanwhile by another
        // thread stays.
        closeIf(socket);
        LOG_ERR(kMethod, u"Failed to connect.(Err: %d)\n", static_cast<int>(platform::net::win32FromSocketErrno(err)));
        return LOG_FAILED(kMethod, platform::net::hresultFromSocketErrno(err));
    }
    // Requests gathered until the client reads again, replies read in large pieces; a close
    // meanwhile left it closed.
    std::lock_guard<std::mutex> lock(mutex_);
    // From here the member holds the wrapper, so closeIf matches the pointer from acquire and no
    // longer the raw socket. S_OK does not promise an open connection, as a close in between
    // leaves acquire returning null.
    if (socket_ == socket) socket_ = std::make_shared<platform::net::BufferedSocket>(socket);
    return S_OK;
}

void ClientSideSocket::close() {
    std::shared_ptr<platform::net::ISocket> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The move leaves the member null, so a second close finds nothing to abort.
        old = std::move(socket_);
    }
    if (old) old->abort();
}

std::shared_ptr<platform::net::ISocket> ClientSideSocket::acquire() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return socket_;
}

void ClientSideSocket::closeIf(const std::shared_ptr<platform::net::ISocket>& used) {
    if (!used) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A late failure on an old socket must not drop a newer connection, hence the comparison;
        // `used` itself is aborted either way.
        if (socket_ == used) socket_.reset();
    }
    used->abort();
}

// Tells only that a socket is held, which is also true while a connect is still under way.
bool ClientSideSocket::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return socket_ != nullptr;
}
