// Packets and the waits under them.
#include <algorithm>
#include <cerrno>
#include <poll.h>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "net/NetworkHelper.h"
#include "platform/net/SocketError.h"
#include "platform/text/Utf.h"
#include "wire/DataPacker.h"
#include "wire/PackageTypes.h"
#include "wire/PayloadReader.h"

namespace NetworkHelper {

namespace {

using platform::net::WaitFor;
using platform::net::WaitResult;

// Bytes of a payload are kept in a block that grows as they arrive, so a declared length
// costs nothing until its bytes are really there.
constexpr std::size_t kFirstBlock = 64 * 1024;
// At most this much is asked of one receive of a payload.
constexpr std::size_t kPayloadPiece = 256 * 1024;

} // namespace

HRESULT sendPackage(const WireEndpoint& to, std::uint8_t type, const std::uint8_t* payload, std::uint32_t length) {
    // The header size and the length together must fit in 32 bits. A null payload is accepted only
    // when the length is 0.
    if (length > UINT32_MAX - PACKAGE_HEADER_SIZE || (length > 0 && !payload)) return E_INVALIDARG;
    // A large payload (a listing) goes after its header as it is, never copied beside it.
    if (length > kSmallBodyBytes) {
        std::uint8_t header[PACKAGE_HEADER_SIZE];
        encodePackageHeader(type, length, header);
        HRESULT hr = sendBuffer(to, header, sizeof header);
        return FAILED(hr) ? hr : sendBuffer(to, payload, length);
    }
    // A small payload is put behind its header in one block, so both go in a single sendBuffer
    // call.
    std::vector<std::uint8_t> packet;
    try {
        packet = encodePackage(type, payload, length);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return sendBuffer(to, packet.data(), packet.size());
}

namespace {

// Packs the items depth first, sending each full piece on; `sent` counts the bytes sent.
HRESULT sendItemPieces(const WireEndpoint& to, const SyncItemList& items, std::u16string_view from,
                       std::u16string_view as, CDataPacker& piece, std::size_t& sent) {
    // 256u << 10 is 262144 bytes. It is a threshold, not a cap: a piece is sent once it has
    // reached this size, so it can be longer by part of the last item packed.
    constexpr std::size_t kPiece = 256u << 10;
    for (const _DUVA_SYNC_ITEM& item : items) {
        HRESULT hr = piece.packItem(item, from, as);
        if (SUCCEEDED(hr) && piece.length() >= kPiece) {
            hr = sendBuffer(to, piece.data(), piece.length());
            sent += piece.length();
            piece.clear();
        }
        // A parent is packed before its children, and the same `piece` goes down the recursion, so
        // records from different levels can share one send. What is still below the threshold at
        // the end stays in `piece` for sendItemTree to send.
        if (SUCCEEDED(hr)) hr = sendItemPieces(to, item.children, from, as, piece, sent);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

} // namespace

// The header leaves before any item is packed, so `length` must already be the exact packed size
// of the tree with the same `from` and `as`. The tree is then packed and sent piece by piece,
// without ever being held whole in packed form.
HRESULT sendItemTree(const WireEndpoint& to, std::uint8_t type, const SyncItemList& items, std::size_t length,
                     std::u16string_view from, std::u16string_view as) {
    // Checked before the cast to 32 bits and before the first byte goes, so a refusal here leaves
    // the connection in step.
    if (length > kMaxPackagePayload) return E_INVALIDARG;
    std::uint8_t header[PACKAGE_HEADER_SIZE];
    encodePackageHeader(type, static_cast<std::uint32_t>(length), header);
    HRESULT hr = sendBuffer(to, header, sizeof header);
    CDataPacker piece;
    std::size_t sent = 0;
    if (SUCCEEDED(hr)) hr = sendItemPieces(to, items, from, as, piece, sent);
    // The remainder that never reached the threshold; without this send a small tree would go out
    // as a header alone.
    if (SUCCEEDED(hr) && piece.length() > 0) {
        hr = sendBuffer(to, piece.data(), piece.length());
        sent += piece.length();
    }
    // Never more or less than the header said.
    if (SUCCEEDED(hr) && sent != length) hr = E_FAIL;
    return hr;
}

// Feeds a list to `reader` while it arrives instead of collecting the payload first. S_OK also
// covers an error report from the server: then `type` is PKG_ERROR_REPORT, `serverResult` holds
// its code and `reader` was given nothing. For other types `serverResult` is not touched, so the
// caller has to look at `type`.
HRESULT recvItemList(const WireEndpoint& from, std::int32_t limit, std::uint32_t maxPayload, HRESULT tooLong,
                     ItemListReader& reader, std::uint8_t& type, HRESULT& serverResult) {
    std::uint8_t header[PACKAGE_HEADER_SIZE];
    HRESULT hr = recvExact(limit, from, header, sizeof header);
    if (FAILED(hr)) return hr;
    const _PACKAGE_HEADER fields = decodePackageHeader(header);
    if (fields.magic != PACKAGE_MAGIC) return E_FAIL;
    // The payload is left unread, so after this return the next bytes on the connection are not a
    // header.
    if (fields.length > maxPayload) return tooLong;
    type = fields.type;
    std::uint64_t left = fields.length;
    if (type == PKG_ERROR_REPORT) {
        // A code, and nothing that would need room.
        if (left < 4 || left > 4096) return E_FAIL;
        std::vector<std::uint8_t> report(static_cast<std::size_t>(left));
        hr = recvExact(limit, from, report.data(), report.size());
        if (FAILED(hr)) return hr;
        std::int32_t code = 0;
        if (!CPayloadReader(report).readInt32(code)) return E_FAIL;
        serverResult = code;
        return S_OK;
    }
    // What has come and is not used yet: the start of a record, and the next piece after it.
    std::vector<std::uint8_t> window;
    try {
        while (left > 0) {
            const std::size_t have = window.size();
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPayloadPiece));
            // Room for the most that may come is added behind the leftover bytes, then cut back to
            // what came. With 10 bytes left over, 262144 wanted and 1000 received, the window goes
            // from 10 to 262154 and then to 1010.
            window.resize(have + want);
            std::size_t got = 0;
            hr = recvBuffer(limit, from, window.data() + have, want, got);
            if (FAILED(hr)) return hr;
            window.resize(have + got);
            // `want` was capped by `left`, so bytes of the next package are not asked for and
            // `left` cannot wrap below zero. A successful recvBuffer brings at least one byte, so
            // the loop ends.
            left -= got;
            std::size_t used = 0;
            hr = reader.feed(window.data(), window.size(), used);
            if (FAILED(hr)) return hr;
            // Only what the reader used is dropped. The rest moves to the front, where the next
            // piece is joined to it, so a record split between two receives is seen whole.
            window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(used));
            // A record that keeps growing counts with the items against the same bound.
            if (window.size() + reader.held() > maxPayload) return tooLong;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // A record cut short by the payload's end.
    return window.empty() ? S_OK : E_FAIL;
}

// Collects a whole package in memory. The package is emptied first, so a failure does not leave an
// earlier payload in it. An error report also returns S_OK, with its code in `serverResult` and
// the package's length and payload left at their defaults.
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
        // Received straight into the block, which grows as its bytes arrive.
        while (payload.size() < length) {
            // Capacity doubles only when the block is full, and stops at the declared length. For
            // 600000 bytes the requests are 65536, 131072, 262144, 524288 and then 600000.
            if (payload.size() == payload.capacity())
                payload.reserve(std::min<std::size_t>(length, std::max(payload.capacity() * 2, kFirstBlock)));
            const std::size_t have = payload.size();
            // Bounded by the capacity, so the resize below does not reallocate; by the declared
            // length, so the next package is not read into; and by kPayloadPiece per receive. It
            // is above zero, because a full block has just been enlarged.
            const std::size_t want = std::min<std::size_t>({payload.capacity(), std::size_t{length}, have + kPayloadPiece}) - have;
            payload.resize(have + want);
            std::size_t got = 0;
            hr = recvBuffer(limit, from, payload.data() + have, want, got);
            if (FAILED(hr)) return hr;
            // Cut back to what really came, since the loop takes size() as the count of bytes
            // received.
            payload.resize(have + got);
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

// Returns S_OK only when all `count` bytes were taken by the socket. After a failure some of them
// may already have gone, and the caller is not told how many.
HRESULT sendBuffer(const WireEndpoint& to, const void* bytes, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        // Sent at once when the socket takes it; the sliced wait only while it cannot.
        ssize_t n = to.socket.aborted() ? -EAGAIN : to.socket.send(p, count);
        // An aborted socket is not written to; it is given the same value as a full one, so that
        // verifyAndWait decides how the send ends. Each idle slice of that wait also checks the
        // peer, so a send to a dead one does not hang.
        if (n == -EAGAIN) {
            HRESULT hr = verifyAndWait(to, false, true, kNoLimit);
            if (FAILED(hr)) return hr;
            continue;
        }
        if (n <= 0) {
            // A send of 0 bytes carries no error code and would make the loop spin, so it is
            // reported as EPIPE.
            int err = n < 0 ? static_cast<int>(-n) : EPIPE;
            LOG_INF(u" (NetworkHelper::sendBuffer)", u"Failed to Send Buffer.(Err:%d)\n",
                    static_cast<int>(platform::net::win32FromSocketErrno(err)));
            return platform::net::hresultFromSocketErrno(err);
        }
        // The socket may take only part of the bytes; the loop goes on with the rest.
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return S_OK;
}

// Does one successful receive, which may bring fewer bytes than `capacity`; recvExact is for
// callers that need a fixed count. `received` is 0 on every failure and at least 1 with S_OK.
HRESULT recvBuffer(std::int32_t limit, const WireEndpoint& from, void* buffer, std::size_t capacity,
                   std::size_t& received) {
    received = 0;
    for (;;) {
        // The sliced wait first: it is what sees an out-of-band byte or a dead peer.
        HRESULT hr = verifyAndWait(from, true, false, limit);
        if (FAILED(hr)) return hr;
        ssize_t n = from.socket.receive(buffer, capacity);
        // The socket was reported ready but had nothing to give. The new wait starts its count of
        // idle slices from zero.
        if (n == -EAGAIN) continue;
        if (n < 0) {
            LOG_INF(u" (NetworkHelper::recvBuffer)", u"Failed to Recv Buffer. (Err:%d)\n",
                    static_cast<int>(platform::net::win32FromSocketErrno(static_cast<int>(-n))));
            return platform::net::hresultFromSocketErrno(static_cast<int>(-n));
        }
        // Zero bytes from a stream means the peer has closed its side, which is an error here
        // because the callers are still owed data.
        if (n == 0) {
            LOG_INF(u" (NetworkHelper::recvBuffer)", u"Socket closed.\n");
            return E_NET_CLOSED;
        }
        received = static_cast<std::size_t>(n);
        return S_OK;
    }
}

// `limit` applies to each receive, not to the whole count, so a peer that sends a little at a time
// can take longer in total. On failure the bytes already read are gone from the stream, so the
// read cannot simply be repeated.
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

// Waits in slices of kSliceMs, so that a silent connection is checked between them instead of
// blocking in one long wait. Urgent data and an abort both end it with E_NET_CLOSED.
HRESULT verifyAndWait(const WireEndpoint& on, bool read, bool write, std::int32_t limit) {
    constexpr const char16_t* kMethod = u" (NetworkHelper::verifyAndWait)";
    // Reading wins when both flags are set, and is also the choice when neither is; only a pure
    // write waits for room to send.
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
        // Reached only after an idle slice. The peer is checked before the limit, so a dead one is
        // reported by its own failure and not as a timeout.
        RETURN_IF_FAILED(kMethod, verifyConnection(on));
        // With a limit of 3 the fourth idle slice returns E_NET_TIMEOUT, and with 0 the first one
        // does. A negative limit never times out, and `empty` is then not counted, so it cannot
        // overflow.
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
    // A peer that is not IPv4 gives an empty `ip` with S_OK; its port is still filled in.
    ip = peer.ipv4 ? platform::fromUtf8(platform::net::dottedText(peer.address)) : std::u16string();
    port = peer.port;
    return S_OK;
}

// Returns true only if `wakeFd` became readable; a timeout or a failed poll gives false. The
// descriptor is not read here, so it stays readable and a later call returns at once until someone
// drains it. A negative `wakeFd` makes this a plain sleep.
bool sleepUnlessWoken(int ms, int wakeFd) {
    pollfd p{wakeFd, POLLIN, 0};
    int n;
    // A signal starts the wait again with the full `ms`, so the sleep can last longer than asked.
    while ((n = ::poll(&p, wakeFd >= 0 ? 1 : 0, ms)) < 0 && errno == EINTR) {
    }
    return n > 0 && (p.revents & POLLIN);
}

} // namespace NetworkHelper
