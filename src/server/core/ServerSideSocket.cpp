#include "server/core/ServerSideSocket.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <system_error>

#include "common/log/DebugLog.h"
#include "platform/net/HostResolver.h"
#include "platform/net/SocketError.h"
#include "server/core/AcceptedSocket.h"

namespace {

// Connections the kernel holds until the accept thread takes them. Beyond it Linux drops the
// client's SYN, and that client waits a second for its retry: a backlog of one made clients
// that connect together wait in turns. Room for twice the connections served at once.
constexpr int kBacklog = 64;
constexpr int kPassMs = 1000;

} // namespace

CServerSideSocket::CServerSideSocket(ServerSeams seams) : seams_(std::move(seams)) {}

CServerSideSocket::~CServerSideSocket() { destroy(); }

HRESULT CServerSideSocket::create(INCallBack* answerer, std::int32_t withMail, std::uint16_t port) {
    constexpr const char16_t* kMethod = u" (CServerSideSocket::create)";
    if (listener_.isOpen()) return LOG_FAILED(kMethod, E_FAIL);
    if (!handler_) {
        handler_ = std::make_unique<CPackageHandler>(answerer, seams_.probe, seams_.admission);
        handler_->resetDataIO(withMail);
    } else if (answerer) {
        handler_->setAnswerer(answerer);
    }
    if (!wake_.valid()) return LOG_FAILED(kMethod, E_FAIL);
    if (int err = listener_.listen(seams_.bindAddress, port, kBacklog)) {
        LOG_ERR(kMethod, u"bind() failed.Error WSAGetLastError:%d", static_cast<int>(platform::net::win32FromSocketErrno(err)));
        return platform::net::hresultFromSocketErrno(err);
    }
    port_ = listener_.localPort();
    stop_ = false;
    wake_.reset();
    try {
        thread_ = std::thread(&CServerSideSocket::serverThread, this);
    } catch (const std::system_error&) {
        listener_.close();
        port_ = 0;
        return LOG_FAILED(kMethod, E_FAIL);
    }
    return S_OK;
}

HRESULT CServerSideSocket::destroy() {
    stop_ = true;
    wake_.signal();
    if (thread_.joinable()) thread_.join();
    listener_.close();
    port_ = 0;
    if (handler_) {
        handler_->shutdown();
        handler_.reset();
    }
    return S_OK;
}

void CServerSideSocket::serverThread() {
    LOG_INF(u" (CServerSideSocket::serverThread)", u"Server Thread Started...\n");
    while (!stop_.load()) {
        // Connections past their deadline for a handshake go; the pass ends by the next one.
        const auto next = handler_->admission().expire(AdmissionTable::Clock::now());
        const auto nextMs = std::chrono::ceil<std::chrono::milliseconds>(next).count();
        const int passMs = nextMs < kPassMs ? static_cast<int>(nextMs) : kPassMs;
        pollfd fds[2] = {{listener_.fd(), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
        int n = ::poll(fds, 2, passMs);
        if (n <= 0 || (fds[1].revents & POLLIN)) continue;
        if (fds[0].revents & POLLIN)
            while (!stop_.load() && acceptOne()) {
            }
    }
}

bool CServerSideSocket::acceptOne() {
    constexpr const char16_t* kMethod = u" (CServerSideSocket::serverThread)";
    std::unique_ptr<platform::net::PosixSocket> accepted;
    // A failed accept is passed over; the next pass tries again.
    if (listener_.accept(accepted) != 0) return false;
    LOG_INF(kMethod, u"Client Connected.\n");
    platform::net::SocketAddress peer;
    if (accepted->peerAddress(peer) == 0)
        LOG_INF(kMethod, u"Connection from %s:%d", platform::net::dottedText(peer.address), static_cast<int>(peer.port));
    std::shared_ptr<platform::net::ISocket> socket(std::move(accepted));
    const ConnectionId id = nextId_++;
    auto done = std::make_shared<platform::sync::ManualResetEvent>();
    // In the table before the worker reads anything; a server without room closes it at once.
    if (FAILED(handler_->registerConnection(id, socket, done))) {
        socket->abort();
        return true;
    }
    auto worker = std::make_shared<std::unique_ptr<CAcceptedSocket>>(
        std::make_unique<CAcceptedSocket>(id, socket, handler_.get(), done, seams_));
    if (!startWorker([worker] { CAcceptedSocket::workThread(std::move(*worker)); })) {
        // Nothing will serve it: it leaves no trace.
        LOG_FAILED(kMethod, E_FAIL);
        socket->abort();
        handler_->unregisterConnection(id);
        done->set();
    }
    return true;
}

bool CServerSideSocket::startWorker(std::function<void()> work) {
    if (seams_.startWorker) return seams_.startWorker(std::move(work));
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}
