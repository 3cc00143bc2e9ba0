// Packets and the waits under them.
#include <algorithm>
#include <cerrno>
#include <poll.h>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "net/NetworkHelper.h"
#include "platform/net/SocketError.h"
#include "platform/text/Utf.h"
#include "wire/PackageTypes.h"
#include "wire/PayloadReader.h"

namespace NetworkHelper {

namespace {

using platform::net::WaitFor;
using platform::net::WaitResult;

// Bytes of a payload are kept in a block that grows as they arrive, so a declared length
// costs nothing until its bytes are really there.
constexpr std::size_t kFirstBlock = 64 * 1024;

} // namespace

HRESULT sendPackage(const WireEndpoint& to, std::uint8_t type, const std::uint8_t* payload, std::uint32_t length) {
    if (length > UINT32_MAX - PACKAGE_HEADER_SIZE || (length > 0 && !payload)) return E_INVALIDARG;
    std::vector<std::uint8_t> packet;
    try {
        packet = encodePackage(type, payload, length);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return sendBuffer(to, packet.data(), packet.size());
}

HRESULT recvPackage(_PACKAGE& package, const WireEndpoint& from, HRESULT& serverResult, std::int32_t limit,
                    std::uint32_t maxPayload, HRESULT tooLong) {
    package = _PACKAGE{};
    std::uint8_t header[PACKAGE_HEADER_SIZE];
    HRESULT hr = recvExact(limit, from, header, sizeof header);
    if (FAILED(hr)) return hr;
    const _PACKAGE_HEADER fields = decodePackageHeader(header);
    if (fields.magic != PACKAGE_MAGIC) return E_FAIL;
    const std::uint32_t length = fields.length;
    if (length > maxPayload) return tooLong;

    std::vector<std::uint8_t> payload;
    try {
        payload.reserve(std::min<std::size_t>(length, kFirstBlock));
        std::uint8_t piece[kPieceBytes];
        while (payload.size() < length) {
            std::size_t want = std::min<std::size_t>(kPieceBytes, length - payload.size());
            std::size_t got = 0;
            hr = recvBuffer(limit, from, piece, want, got);
            if (FAILED(hr)) return hr;
            if (payload.size() + got > payload.capacity())
                payload.reserve(std::min<std::size_t>(length, std::max(payload.capacity() * 2, kFirstBlock)));
            payload.insert(payload.end(), piece, piece + got);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    package.reserved = fields.reserved;
    package.type = fields.type;
    if (fields.type == PKG_ERROR_REPORT) {
        std::int32_t code = 0;
        if (!CPayloadReader(payload).readInt32(code)) return E_FAIL;
        serverResult = code;
        return S_OK;
    }
    package.length = length;
    package.payload = std::move(payload);
    return S_OK;
}

HRESULT sendBuffer(const WireEndpoint& to, const void* bytes, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        HRESULT hr = verifyAndWait(to, false, true, kNoLimit);
        if (FAILED(hr)) return hr;
        ssize_t n = to.socket.send(p, count);
        if (n == -EAGAIN) continue;
        if (n <= 0) {
            int err = n < 0 ? static_cast<int>(-n) : EPIPE;
            LOG_INF(u" (NetworkHelper::sendBuffer)", u"Failed to Send Buffer.(Err:%d)\n",
                    static_cast<int>(platform::net::win32FromSocketErrno(err)));
            return platform::net::hresultFromSocketErrno(err);
        }
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return S_OK;
}

HRESULT recvBuffer(std::int32_t limit, const WireEndpoint& from, void* buffer, std::size_t capacity,
                   std::size_t& received) {
    received = 0;
    for (;;) {
        HRESULT hr = verifyAndWait(from, true, false, limit);
        if (FAILED(hr)) return hr;
        ssize_t n = from.socket.receive(buffer, capacity);
        if (n == -EAGAIN) continue;
        if (n < 0) {
            LOG_INF(u" (NetworkHelper::recvBuffer)", u"Failed to Recv Buffer. (Err:%d)\n",
                    static_cast<int>(platform::net::win32FromSocketErrno(static_cast<int>(-n))));
            return platform::net::hresultFromSocketErrno(static_cast<int>(-n));
        }
        if (n == 0) {
            LOG_INF(u" (NetworkHelper::recvBuffer)", u"Socket closed.\n");
            return E_NET_CLOSED;
        }
        received = static_cast<std::size_t>(n);
        return S_OK;
    }
}

HRESULT recvExact(std::int32_t limit, const WireEndpoint& from, void* buffer, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        std::size_t got = 0;
        HRESULT hr = recvBuffer(limit, from, p, std::min(count, kPieceBytes), got);
        if (FAILED(hr)) return hr;
        p += got;
        count -= got;
    }
    return S_OK;
}

HRESULT verifyAndWait(const WireEndpoint& on, bool read, bool write, std::int32_t limit) {
    constexpr const char16_t* kMethod = u" (NetworkHelper::verifyAndWait)";
    const WaitFor what = read || !write ? WaitFor::Read : WaitFor::Write;
    for (std::int32_t empty = 0;;) {
        int err = 0;
        switch (on.socket.wait(what, kSliceMs, err)) {
        case WaitResult::Ready: return S_OK;
        case WaitResult::Failed:
            LOG_INF(kMethod, u"select Failed.(Err:%d)\n", static_cast<int>(platform::net::win32FromSocketErrno(err)));
            return platform::net::hresultFromSocketErrno(err);
        case WaitResult::Urgent:
            LOG_INF(kMethod, u"Unexpected out-of-band data arrived.\n");
            return E_NET_CLOSED;
        case WaitResult::Aborted:
            LOG_INF(kMethod, u"select() returns unexpected value.\n");
            return E_NET_CLOSED;
        case WaitResult::Idle: break;
        }
        RETURN_IF_FAILED(kMethod, verifyConnection(on));
        if (limit >= 0 && ++empty > limit) return E_NET_TIMEOUT;
    }
}

HRESULT verifyConnection(const WireEndpoint& on) {
    platform::net::SocketAddress peer;
    HRESULT hr = getPeerIp(on, peer);
    if (FAILED(hr)) return hr;
    return on.probe.verify(peer, on.socket.abortHandle());
}

HRESULT getPeerIp(const WireEndpoint& on, platform::net::SocketAddress& peer) {
    if (int err = on.socket.peerAddress(peer)) {
        LOG_INF(u" (NetworkHelper::getPeerIp)", u"Failed to get peer name.(Err:%d)\n",
                static_cast<int>(platform::net::win32FromSocketErrno(err)));
        return platform::net::hresultFromSocketErrno(err);
    }
    return S_OK;
}

HRESULT getPeerName(const WireEndpoint& on, std::u16string& ip, std::uint16_t& port) {
    platform::net::SocketAddress peer;
    RETURN_IF_FAILED(u" (NetworkHelper::getPeerName)", getPeerIp(on, peer));
    ip = peer.ipv4 ? platform::fromUtf8(platform::net::dottedText(peer.address)) : std::u16string();
    port = peer.port;
    return S_OK;
}

bool sleepUnlessWoken(int ms, int wakeFd) {
    pollfd p{wakeFd, POLLIN, 0};
    int n;
    while ((n = ::poll(&p, wakeFd >= 0 ? 1 : 0, ms)) < 0 && errno == EINTR) {
    }
    return n > 0 && (p.revents & POLLIN);
}

} // namespace NetworkHelper
