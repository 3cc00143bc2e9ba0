/*
 * Serves one client: a loop takes packets and passes each to the handler until a step fails. The
 * worker owns its object through the unique_ptr and takes it apart in a fixed order: socket,
 * registration, object, done latch.
 */
#include "server/core/AcceptedSocket.h"

#include "common/log/DebugLog.h"
#include "net/NetworkHelper.h"

CAcceptedSocket::CAcceptedSocket(ConnectionId id, std::shared_ptr<platform::net::ISocket> socket,
                                 IPackageHandler* handler, std::shared_ptr<platform::sync::ManualResetEvent> done,
                                 const ServerSeams& seams, std::optional<_PACKAGE> first)
    : id_(id),
      socket_(std::move(socket)),
      handler_(handler),
      done_(std::move(done)),
      probe_(seams.probe),
      maxPayload_(seams.maxRequestPayload),
      first_(std::move(first)) {}

void CAcceptedSocket::workThread(std::unique_ptr<CAcceptedSocket> self) {
    while (SUCCEEDED(self->processPackage())) {
    }
    // The socket is closed once nobody holds it: ours goes now, the dispatcher's with the record.
    self->socket_->abort();
    self->socket_.reset();
    self->handler_->unregisterConnection(self->id_);
    LOG_INF(u" (CAcceptedSocket::workThread)", u"Client Disconnected.\n");
    // The latch is moved out because self.reset() destroys the member. Setting it after that tells
    // a waiter that this worker's object is gone and its handler will not be called by it again.
    std::shared_ptr<platform::sync::ManualResetEvent> done = std::move(self->done_);
    self.reset();
    done->set();
}

HRESULT CAcceptedSocket::processPackage() {
    // The packet read ahead is served once: it is moved out and cleared before the handler runs,
    // so the next call reads from the socket.
    if (first_) {
        const _PACKAGE first = std::move(*first_);
        first_.reset();
        return handler_->handlePackage(id_, first);
    }
    const WireEndpoint from{*socket_, probe_ ? *probe_ : processLivenessProbe()};
    _PACKAGE package;
    HRESULT serverResult = S_OK;
    HRESULT hr = NetworkHelper::recvPackage(package, from, serverResult, NetworkHelper::kNoLimit, maxPayload_);
    if (FAILED(hr)) return hr;
    return handler_->handlePackage(id_, package);
}
