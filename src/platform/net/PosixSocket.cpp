/*
 * Wraps a non-blocking stream socket whose waits another thread can end. send(), receive() and
 * sendFile() answer -EAGAIN when the kernel has no room or no data, and the caller then sleeps in
 * wait(), which polls the socket together with the wake_ descriptor; connect() sleeps the same
 * way. abort() sets aborted_, shuts the socket down and signals wake_, and the sleeping calls
 * check the flag and the descriptor before they look at the socket's own events.
 */
#include "platform/net/PosixSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::net {

namespace {

using Clock = std::chrono::steady_clock;

int setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
    return 0;
}

// Every write of the wire is a whole message (a packet, a word, a body) after which the writer
// waits for the peer: held back for the peer's acknowledgement of the one before, a small one
// would wait for the peer's delayed acknowledgement as well. Not a TCP socket: nothing to do.
void sendAtOnce(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// poll() that keeps its time-out across interruptions; -1 waits without limit.
int pollFor(pollfd* fds, nfds_t count, int timeoutMs) {
    // Fixed once, so that a signal does not restart the wait: of 500 ms, an interruption after 200
    // leaves about 300.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int left = timeoutMs;
        if (timeoutMs >= 0) {
            auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // A deadline that has passed becomes 0, since a negative value would make poll() wait
            // without limit.
            left = rest > 0 ? static_cast<int>(rest) : 0;
        }
        int n = ::poll(fds, count, left);
        if (n >= 0 || errno != EINTR) return n;
    }
}

} // namespace

int PosixSocket::createTcp(std::unique_ptr<PosixSocket>& out) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return errno;
    std::unique_ptr<PosixSocket> s(new PosixSocket(fd));
    if (!s->wake_.valid()) return EMFILE;
    sendAtOnce(fd);
    out = std::move(s);
    return 0;
}

// Owns `fd` from the start: a failure closes it too, and the caller must not close it again.
int PosixSocket::adopt(int fd, std::unique_ptr<PosixSocket>& out) {
    std::unique_ptr<PosixSocket> s(new PosixSocket(fd));
    if (int err = setNonBlocking(fd)) return err;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (!s->wake_.valid()) return EMFILE;
    sendAtOnce(fd);
    out = std::move(s);
    return 0;
}

PosixSocket::~PosixSocket() {
    if (fd_ >= 0) ::close(fd_);
}

int PosixSocket::connect(const SocketAddress& to) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(to.port);
    sa.sin_addr.s_addr = htonl(to.address);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return 0;
    // An interrupted connect goes on in the background just as with EINPROGRESS, so both cases
    // wait below for the outcome.
    if (errno != EINPROGRESS && errno != EINTR) return errno;
    for (;;) {
        if (aborted_.load()) return ECANCELED;
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {wake_.fd(), POLLIN, 0}};
        if (pollFor(fds, 2, -1) < 0) return errno;
        // abort() shuts the socket down before it wakes us: the flag, set first, tells an abort
        // from a refusal.
        if ((fds[1].revents & POLLIN) || aborted_.load()) return ECANCELED;
        if (fds[0].revents) break;
    }
    int err = 0;
    socklen_t len = sizeof err;
    // The socket becomes writable on success and on failure alike; SO_ERROR tells which, with 0
    // for connected.
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

WaitResult PosixSocket::wait(WaitFor what, int timeoutMs, int& error) {
    error = 0;
    if (aborted_.load()) return WaitResult::Aborted;
    const short events = static_cast<short>((what == WaitFor::Read ? POLLIN : POLLOUT) | POLLPRI);
    pollfd fds[2] = {{fd_, events, 0}, {wake_.fd(), POLLIN, 0}};
    int n = pollFor(fds, 2, timeoutMs);
    if (n < 0) {
        error = errno;
        return WaitResult::Failed;
    }
    // Comes before the Idle test, so an abort that arrives as the time runs out is still reported
    // as one.
    if ((fds[1].revents & POLLIN) || aborted_.load()) return WaitResult::Aborted;
    if (n == 0) return WaitResult::Idle;
    if (fds[0].revents & POLLNVAL) {
        error = EBADF;
        return WaitResult::Failed;
    }
    if (fds[0].revents & POLLPRI) return WaitResult::Urgent;
    // POLLERR and POLLHUP end up here too: the next send or receive returns the actual error or
    // the end.
    return WaitResult::Ready;
}

ssize_t PosixSocket::send(const void* data, std::size_t size) {
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; otherwise SIGPIPE would by
        // default end the process.
        ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? -EAGAIN : -errno;
    }
}

ssize_t PosixSocket::receive(void* data, std::size_t size) {
    for (;;) {
        ssize_t n = ::recv(fd_, data, size, MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? -EAGAIN : -errno;
    }
}

ssize_t PosixSocket::sendFile(int fileFd, std::uint64_t& offset, std::size_t count) {
    for (;;) {
        off_t off = static_cast<off_t>(offset);
        // sendfile() takes no flags, so not blocking on the socket rests on the O_NONBLOCK set at
        // creation or adoption. It reads at `off` and advances it, leaving the file's own position
        // alone.
        ssize_t n = ::sendfile(fd_, fileFd, &off, count);
        if (n >= 0) {
            offset = static_cast<std::uint64_t>(off);
            return n;
        }
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? -EAGAIN : -errno;
    }
}

void PosixSocket::abort() {
    // The exchange lets only the first of several calls, from whatever thread, shut down and
    // signal.
    if (aborted_.exchange(true)) return;
    ::shutdown(fd_, SHUT_RDWR);
    wake_.signal();
}

int PosixSocket::peerAddress(SocketAddress& peer) const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return errno;
    peer = SocketAddress{};
    // Another family, such as a Unix socket, leaves `peer` at its defaults and still returns 0.
    if (ss.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(ss);
        peer.ipv4 = true;
        peer.address = ntohl(in.sin_addr.s_addr);
        peer.port = ntohs(in.sin_port);
    }
    return 0;
}

} // namespace platform::net
