#include "server/core/ServerSideSocket.h"

#include <cerrno>
#include <sys/epoll.h>
#include <system_error>

#include "common/log/DebugLog.h"
#include "platform/net/BufferedSocket.h"
#include "platform/net/HostResolver.h"
#include "platform/net/PosixSocket.h"
#include "platform/net/SocketError.h"
#include "server/core/AcceptedSocket.h"

namespace {

// Connections the kernel holds until the accept thread takes them. Beyond it Linux drops the
// client's SYN, and that client waits a second for its retry; a trusted client that connects
// during a flood of connections must find room while the thread takes them in.
constexpr int kBacklog = 1024;
constexpr int kPassMs = 1000;
// Accepts in one go before the thread turns to the connections it holds.
constexpr int kAcceptBatch = 256;
// Without a descriptor left, the listening socket rests this long before the next accept.
constexpr auto kListenRest = std::chrono::milliseconds(100);

constexpr std::uint64_t kListenerTag = (3ull << 62) | 1;
constexpr std::uint64_t kWakeTag = (3ull << 62) | 2;

} // namespace

CServerSideSocket::CServerSideSocket(ServerSeams seams) : seams_(std::move(seams)) {}

CServerSideSocket::~CServerSideSocket() { destroy(); }

HRESULT CServerSideSocket::create(INCallBack* answerer, std::int32_t withMail, std::uint16_t port) {
    constexpr const char16_t* kMethod = u" (CServerSideSocket::create)";
    if (listener_.isOpen()) return LOG_FAILED(kMethod, E_FAIL);
    if (!wake_.valid()) return LOG_FAILED(kMethod, E_FAIL);
    if (!poller_.valid()) {
        poller_.reset(::epoll_create1(EPOLL_CLOEXEC));
        if (!poller_.valid()) return LOG_FAILED(kMethod, platform::net::hresultFromSocketErrno(errno));
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kWakeTag;
        if (::epoll_ctl(poller_.get(), EPOLL_CTL_ADD, wake_.fd(), &ev) != 0) {
            poller_.reset();
            return LOG_FAILED(kMethod, platform::net::hresultFromSocketErrno(errno));
        }
        watch_ = std::make_unique<QuestionWatch>(poller_.get(), seams_.admission.question);
    }
    if (!handler_) {
        handler_ = std::make_unique<CPackageHandler>(answerer, seams_.probe, seams_.admission, seams_.putFlush);
        handler_->resetDataIO(withMail);
        handler_->setConnectionWatch(watch_.get());
        // A connection that leaves the handled ones makes room for one whose packet is in.
        handler_->admission().setOnRoom([this] { wake_.signal(); });
    } else if (answerer) {
        handler_->setAnswerer(answerer);
    }
    if (int err = listener_.listen(seams_.bindAddress, port, kBacklog)) {
        LOG_ERR(kMethod, u"bind() failed.Error WSAGetLastError:%d", static_cast<int>(platform::net::win32FromSocketErrno(err)));
        return platform::net::hresultFromSocketErrno(err);
    }
    port_ = listener_.localPort();
    stop_ = false;
    wake_.reset();
    room_ = std::make_unique<WaitingRoom>(poller_.get(), seams_.maxRequestPayload);
    listening_ = false;
    pollListener(true);
    try {
        thread_ = std::thread(&CServerSideSocket::serverThread, this);
    } catch (const std::system_error&) {
        room_.reset();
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
    // Whoever still waits for a first packet goes without a word.
    room_.reset();
    listener_.close();
    port_ = 0;
    if (handler_) {
        handler_->shutdown();
        handler_.reset();
    }
    watch_.reset();
    poller_.reset();
    return S_OK;
}

void CServerSideSocket::pollListener(bool on) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenerTag;
    if (on && !listening_) {
        listening_ = ::epoll_ctl(poller_.get(), EPOLL_CTL_ADD, listener_.fd(), &ev) == 0;
    } else if (!on && listening_) {
        ::epoll_ctl(poller_.get(), EPOLL_CTL_DEL, listener_.fd(), nullptr);
        listening_ = false;
    }
}

void CServerSideSocket::serverThread() {
    LOG_INF(u" (CServerSideSocket::serverThread)", u"Server Thread Started...\n");
    AdmissionTable& admission = handler_->admission();
    epoll_event events[64];
    while (!stop_.load()) {
        const Clock::time_point now = Clock::now();
        // Connections past their deadline for a first packet go, so do questions past theirs.
        std::vector<ConnectionId> expired;
        Clock::duration next = admission.expire(now, expired);
        for (ConnectionId id : expired) closeWaiting(id, StrangerLog::Kind::Expired);
        next = std::min(next, watch_->expire(now));
        if (!listening_ && now >= listenAgainAt_) pollListener(true);
        if (!listening_) next = std::min<Clock::duration>(next, listenAgainAt_ - now);
        handOver();
        strangers_.flush(now);

        const auto nextMs = std::chrono::ceil<std::chrono::milliseconds>(next).count();
        const int passMs = nextMs < kPassMs ? static_cast<int>(std::max<long long>(nextMs, 0)) : kPassMs;
        const int n = ::epoll_wait(poller_.get(), events, 64, passMs);
        for (int i = 0; i < n && !stop_.load(); ++i) {
            const std::uint64_t tag = events[i].data.u64;
            if (tag == kWakeTag) {
                wake_.reset();
            } else if (tag == kListenerTag) {
                acceptSome();
            } else if (QuestionWatch::isTag(tag)) {
                watch_->ended(tag);
            } else {
                readWaiting(tag);
            }
        }
        handOver();
    }
}

void CServerSideSocket::acceptSome() {
    AdmissionTable& admission = handler_->admission();
    for (int i = 0; i < kAcceptBatch; ++i) {
        platform::UniqueFd fd;
        platform::net::SocketAddress peer;
        const int err = listener_.accept(fd, peer);
        if (err == EAGAIN) return;
        if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) {
            // Until a descriptor is free, the waiting connection keeps the socket readable.
            pollListener(false);
            listenAgainAt_ = Clock::now() + kListenRest;
            return;
        }
        // A failed accept is passed over.
        if (err != 0) continue;
        const ConnectionId id = nextId_++;
        const std::uint64_t key = AdmissionTable::peerOf(peer);
        const AdmissionTable::Admission verdict = admission.admit(id, key);
        if (verdict.verdict != AdmissionTable::Verdict::Admitted) {
            strangers_.note(verdict.verdict == AdmissionTable::Verdict::PeerFull ? StrangerLog::Kind::PeerFull
                                                                                   : StrangerLog::Kind::SlotsTaken,
                            key, Clock::now());
            continue;
        }
        if (verdict.displaced != 0) closeWaiting(verdict.displaced, StrangerLog::Kind::Displaced);
        if (!room_->add(id, std::move(fd), peer)) {
            admission.release(id);
            strangers_.note(StrangerLog::Kind::Ended, key, Clock::now());
            continue;
        }
        // A client's first packet is often in already.
        readWaiting(id);
    }
}

void CServerSideSocket::readWaiting(ConnectionId id) {
    const std::uint64_t peer = AdmissionTable::peerOf(room_->peerOf(id));
    switch (room_->read(id)) {
    case FirstPacket::Step::More: break;
    // To a worker now, before newcomers may take its place.
    case FirstPacket::Step::Whole: handOver(); break;
    case FirstPacket::Step::Failed:
        handler_->admission().release(id);
        strangers_.note(StrangerLog::Kind::Ended, peer, Clock::now());
        break;
    }
}

void CServerSideSocket::closeWaiting(ConnectionId id, StrangerLog::Kind why) {
    const std::uint64_t peer = AdmissionTable::peerOf(room_->peerOf(id));
    room_->close(id);
    strangers_.note(why, peer, Clock::now());
}

void CServerSideSocket::handOver() {
    ConnectionId id = 0;
    while (!stop_.load() && room_->nextWhole(id) && handler_->admission().packetIn(id)) serve(id, room_->take(id));
}

void CServerSideSocket::serve(ConnectionId id, WaitingRoom::Whole whole) {
    constexpr const char16_t* kMethod = u" (CServerSideSocket::serverThread)";
    LOG_INF(kMethod, u"Client Connected.\n");
    if (whole.peer.ipv4)
        LOG_INF(kMethod, u"Connection from %s:%d", platform::net::dottedText(whole.peer.address),
                static_cast<int>(whole.peer.port));
    std::unique_ptr<platform::net::PosixSocket> posix;
    const int fd = whole.fd.get();
    if (platform::net::PosixSocket::adopt(whole.fd.release(), posix) != 0) {
        LOG_FAILED(kMethod, E_FAIL);
        handler_->admission().release(id);
        return;
    }
    // Replies and words gathered until the worker reads again, requests read in large pieces.
    std::shared_ptr<platform::net::ISocket> socket =
        std::make_shared<platform::net::BufferedSocket>(std::shared_ptr<platform::net::ISocket>(std::move(posix)));
    auto done = std::make_shared<platform::sync::ManualResetEvent>();
    // In the table before its worker serves anything.
    handler_->registerAdmitted(id, socket, done, fd);
    auto worker = std::make_shared<std::unique_ptr<CAcceptedSocket>>(
        std::make_unique<CAcceptedSocket>(id, socket, handler_.get(), done, seams_, std::move(whole.packet)));
    if (!startWorker([worker] { CAcceptedSocket::workThread(std::move(*worker)); })) {
        // Nothing will serve it: it leaves no trace.
        LOG_FAILED(kMethod, E_FAIL);
        socket->abort();
        handler_->unregisterConnection(id);
        done->set();
    }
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
