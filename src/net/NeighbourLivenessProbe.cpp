#include "net/NeighbourLivenessProbe.h"

#include "common/log/DebugLog.h"
#include "net/NetworkHelper.h"
#include "platform/net/LocalAddresses.h"
#include "platform/net/NeighbourTable.h"
#include "platform/net/SocketError.h"
#include "platform/net/UdpSocket.h"

namespace {

constexpr int kTries = 5;
constexpr int kTryMs = 1000;
constexpr std::uint16_t kDiscardPort = 9;

// Sending anything to the peer makes the kernel resolve (or re-confirm) its neighbour entry.
void nudge(std::uint32_t address) {
    platform::net::UdpSocket udp;
    if (udp.open() == 0) udp.sendTo("", 0, address, kDiscardPort);
}

} // namespace

HRESULT CNeighbourLivenessProbe::verify(const platform::net::SocketAddress& peer, int wakeFd) {
    using platform::net::NeighbourState;
    if (!peer.ipv4 || platform::net::isOwnAddress(peer.address)) return S_OK;
    std::uint32_t result = win32::ERROR_BAD_NET_NAME;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        NeighbourState state = NeighbourState::Missing;
        int err = platform::net::queryNeighbour(peer.address, state);
        const bool known = state == NeighbourState::Reachable || state == NeighbourState::Stale;
        result = err ? platform::net::win32FromSocketErrno(err) : (known ? 0 : win32::ERROR_BAD_NET_NAME);
        LOG_INF(u" (NetworkHelper::verifyConnection)", u"SendArp Retry [%d] --> Result: [%d]", attempt,
                static_cast<int>(result));
        // A remembered entry counts, but is made to be confirmed, so that a peer that went away
        // turns into a failed entry within a few seconds.
        if (err == 0 && state != NeighbourState::Reachable) nudge(peer.address);
        if (result == 0) return S_OK;
        if (NetworkHelper::sleepUnlessWoken(kTryMs, wakeFd)) return S_OK;
    }
    return hresultFromWin32(result);
}
