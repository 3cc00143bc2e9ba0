#include "net/ArpLivenessProbe.h"

#include <cerrno>

#include "common/log/DebugLog.h"
#include "net/NetworkHelper.h"
#include "platform/net/ArpRequester.h"
#include "platform/net/LocalAddresses.h"
#include "platform/net/SocketError.h"

namespace {

constexpr int kTries = 5;
constexpr int kTryMs = 1000;

// Failures that mean nobody could answer (no reply, no link, no way there), as SendARP reports
// them: the network name cannot be found.
bool silence(int err) {
    return err == ETIMEDOUT || err == ENETUNREACH || err == ENETDOWN || err == ENXIO || err == EHOSTUNREACH;
}

} // namespace

HRESULT CArpLivenessProbe::verify(const platform::net::SocketAddress& peer, int wakeFd) {
    if (!peer.ipv4 || platform::net::isOwnAddress(peer.address)) return S_OK;
    NetworkHelper::deleteArpEntry(peer.address);

    platform::net::ArpRequester requester;
    platform::net::LocalAddress via;
    int openError = platform::net::interfaceFor(peer.address, via) ? requester.open(via) : ENETUNREACH;
    std::uint32_t result = win32::ERROR_BAD_NET_NAME;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        int err = openError ? openError : requester.ask(peer.address, kTryMs, wakeFd);
        if (err == ECANCELED) return S_OK;
        result = err == 0 ? 0 : (silence(err) ? win32::ERROR_BAD_NET_NAME : platform::net::win32FromSocketErrno(err));
        LOG_INF(u" (NetworkHelper::verifyConnection)", u"SendArp Retry [%d] --> Result: [%d]", attempt,
                static_cast<int>(result));
        if (result == 0) return S_OK;
        // A failure that is no silence (the request could not be sent) still takes its second.
        if (err != ETIMEDOUT && NetworkHelper::sleepUnlessWoken(kTryMs, wakeFd)) return S_OK;
    }
    return hresultFromWin32(result);
}
