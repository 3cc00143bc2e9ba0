#include "server/core/BroadcastSvr.h"

#include <cerrno>
#include <poll.h>
#include <string>
#include <system_error>
#include <unistd.h>

#include "common/log/DebugLog.h"
#include "platform/error/Win32Error.h"
#include "platform/net/HostResolver.h"
#include "platform/net/SocketError.h"
#include "platform/net/UdpSocket.h"
#include "wire/PrintableText.h"

namespace {

constexpr const char16_t* kMethod = u" (CBroadcastSvr::BCServerProc)";
constexpr std::size_t kHostNameBuffer = 100;

// Receive failures that belong to one datagram or its sender (an error a sender's packet left
// on the socket, a moment without memory): the responder goes on. Any other one means the
// socket itself is gone.
bool isPassingReceiveError(int err) {
    return err == ECONNREFUSED || err == EHOSTUNREACH || err == ENETUNREACH || err == EHOSTDOWN ||
           err == ENETDOWN || err == ETIMEDOUT || err == EPROTO || err == ENOMEM || err == ENOBUFS ||
           err == EINTR;
}

HRESULT serve(ResponderRun& run) {
    platform::net::UdpSocket udp;
    if (udp.open() != 0) return S_FALSE;
    if (udp.enableBroadcast() != 0) return S_OK;
    // A port another program holds is told by whoever started the server, once for both halves.
    if (int err = udp.bind(run.bindAddress, run.port))
        return LOG_FAILED(kMethod, platform::net::hresultFromSocketErrno(err));
    run.ready.set();

    char buffer[CBroadcastSvr::kBufferSize];
    for (;;) {
        pollfd fds[2] = {{udp.fd(), POLLIN, 0}, {run.wake.fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            LOG_ERR(kMethod, u"the select calling failed (Err:%d)\n",
                    static_cast<int>(platform::net::win32FromSocketErrno(err)));
            return platform::net::hresultFromSocketErrno(err);
        }
        if (fds[1].revents & POLLIN) return S_OK;
        if (!(fds[0].revents & (POLLIN | POLLERR))) continue;
        platform::net::SocketAddress from;
        ssize_t got = udp.receiveFrom(buffer, sizeof buffer - 1, from);
        if (got == -EAGAIN || got == 0) continue;
        if (got < 0) {
            const int err = static_cast<int>(-got);
            if (!isPassingReceiveError(err)) return S_FALSE;
            LOG_INF(kMethod, u"recvfrom failed (Err:%d)", static_cast<int>(platform::net::win32FromSocketErrno(err)));
            continue;
        }
        // The content is not looked at: every datagram is answered.
        LOG_INF(kMethod, u"from %s(%d): %s\n", platform::net::dottedText(from.address), static_cast<int>(from.port),
                printableText(std::string_view(buffer, static_cast<std::size_t>(got))));

        char host[kHostNameBuffer] = {};
        if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') continue;
        const std::string reply = std::string(SERVER_ID_TAG) + "+" + host;
        // A sender that cannot be answered (a source port of 0, an address this PC cannot
        // reach) is passed over: it concerns that sender only, and a datagram's sender can be
        // forged.
        ssize_t sent = udp.sendTo(reply.data(), reply.size(), from.address, from.port);
        if (sent < 0)
            LOG_INF(kMethod, u"sendto %s(%d) failed (Err:%d)", platform::net::dottedText(from.address),
                    static_cast<int>(from.port),
                    static_cast<int>(platform::net::win32FromSocketErrno(static_cast<int>(-sent))));
    }
}

} // namespace

HRESULT CBroadcastSvr::BCServerProc(std::shared_ptr<ResponderRun> run) {
    if (!run) return S_FALSE;
    HRESULT hr = serve(*run);
    run->result = hr;
    run->ready.set();
    run->ended.set();
    return hr;
}

HRESULT CBroadcastSvr::start(DiscoveryState* state) {
    if (!state) return E_POINTER;
    stop(state);
    auto run = std::make_shared<ResponderRun>();
    run->port = state->port;
    run->bindAddress = state->bindAddress;
    if (!run->wake.valid()) return LOG_FAILED(u" (CBroadcastSvr::start)", E_FAIL);
    try {
        state->thread = std::thread(&CBroadcastSvr::BCServerProc, run);
    } catch (const std::system_error&) {
        return LOG_FAILED(u" (CBroadcastSvr::start)", E_FAIL);
    }
    state->run = std::move(run);
    return S_OK;
}

HRESULT CBroadcastSvr::stop(DiscoveryState* state) {
    if (!state || !state->run) return S_OK;
    state->run->wake.signal();
    if (state->run->ended.waitFor(std::chrono::milliseconds(kStopWaitMs))) {
        if (state->thread.joinable()) state->thread.join();
    } else {
        // Its state is its own: it may end whenever it can.
        LOG_FAILED(u" (CBroadcastSvr::stop)", hresultFromWin32(win32::ERROR_TIMEOUT));
        if (state->thread.joinable()) state->thread.detach();
    }
    state->run.reset();
    return S_OK;
}
