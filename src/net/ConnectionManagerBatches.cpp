// Puts and their stamps in one exchange: the stamps go with the last body, so that a file is
// never under its name on the server without its time; a row's further stamps are sent ahead
// of their replies.
#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "net/ConnectionManager.h"
#include "net/NetworkHelper.h"
#include "net/WireEndpoint.h"
#include "wire/DataPacker.h"
#include "wire/PackageTypes.h"

namespace {

// Requests sent ahead of their replies: the replies of so many (a few bytes each) always fit
// in the receive buffer, so the server never waits to answer while the client still sends.
constexpr std::size_t kStampsAhead = 64;

HRESULT stampPacket(const _DUVA_SYNC_ITEM& item, std::vector<std::uint8_t>& packet) {
    CDataPacker payload;
    if (HRESULT hr = payload.packItem(item); FAILED(hr)) return hr;
    packet = encodePackage(PKG_SET_FILE_WRITE_TIME_REQUEST, payload.data(), payload.length());
    return packet.empty() ? E_INVALIDARG : S_OK;
}

} // namespace

HRESULT CConnectionManager::putFileStamped(const SourceOpener& open, const std::u16string& serverPath,
                                           const _DUVA_SYNC_ITEM& stamp) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::putFileStamped)";
    std::vector<std::uint8_t> request;
    RETURN_IF_FAILED(kMethod, stampPacket(stamp, request));
    std::lock_guard<std::recursive_mutex> one(exchange_);
    HRESULT why = S_OK;
    auto socket = _connection(why);
    if (!socket) return LOG_FAILED(kMethod, why);
    const WireEndpoint ep{*socket, _probe()};
    bool intact = false;
    HRESULT hr = NetworkHelper::sendFileFrom(open, ep, serverPath, intact, request);
    if (FAILED(hr)) {
        if (!intact) _closeAfter(socket, hr);
        return LOG_FAILED(kMethod, hr);
    }
    return _reply(kMethod, socket, PKG_SET_FILE_WRITE_TIME_REPLY, 0, {}, NetworkHelper::kNoLimit,
                  reply_bound::kMaxPlainReply);
}

HRESULT CConnectionManager::putFilesStamped(std::vector<PutJob>& jobs, const std::vector<_DUVA_SYNC_ITEM>& stamps,
                                            std::vector<HRESULT>& stamped, const PipelinedPuts::Refused& refused) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::putFilesStamped)";
    stamped.assign(jobs.size(), S_FALSE);
    if (stamps.size() != jobs.size()) return LOG_FAILED(kMethod, E_INVALIDARG);
    std::vector<std::vector<std::uint8_t>> packets(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) RETURN_IF_FAILED(kMethod, stampPacket(stamps[i], packets[i]));
    std::lock_guard<std::recursive_mutex> one(exchange_);
    HRESULT broken = S_OK;
    auto socket = _connection(broken);
    if (!socket) return LOG_FAILED(kMethod, broken);
    const WireEndpoint ep{*socket, _probe()};
    // The jobs to stamp, in their order, and how many of their stamps went.
    std::vector<std::size_t> order;
    std::size_t sent = 0;
    const auto nextStamps = [&](std::size_t upTo, std::vector<std::uint8_t>& bytes) {
        for (; sent < order.size() && sent < upTo; ++sent)
            bytes.insert(bytes.end(), packets[order[sent]].begin(), packets[order[sent]].end());
    };
    // The last body takes the first stamps with it: the files put so far and its own.
    bool tail = false;
    PipelinedPuts puts(ep, refused, [&](std::size_t last) {
        tail = true;
        for (std::size_t i = 0; i <= last; ++i)
            if (i == last || jobs[i].result == S_OK) order.push_back(i);
        std::vector<std::uint8_t> bytes;
        nextStamps(kStampsAhead, bytes);
        return bytes;
    });
    bool intact = false;
    if (HRESULT hr = puts.run(jobs, intact); FAILED(hr)) {
        if (!intact) _closeAfter(socket, hr);
        return LOG_FAILED(kMethod, hr);
    }
    // The last put was refused: nothing went with a body, every stamp goes now.
    if (!tail)
        for (std::size_t i = 0; i < jobs.size(); ++i)
            if (jobs[i].result == S_OK) order.push_back(i);
    for (std::size_t answered = 0; answered < order.size(); ++answered) {
        // Keep the window full.
        std::vector<std::uint8_t> more;
        nextStamps(answered + kStampsAhead, more);
        if (!more.empty()) {
            if (HRESULT hr = NetworkHelper::sendBuffer(ep, more.data(), more.size()); FAILED(hr)) {
                _closeAfter(socket, hr);
                broken = hr;
                break;
            }
        }
        const HRESULT result = _reply(kMethod, socket, PKG_SET_FILE_WRITE_TIME_REPLY, 0, {}, NetworkHelper::kNoLimit,
                                      reply_bound::kMaxPlainReply);
        // A failure the server reported leaves the connection as it was; any other closed it,
        // and what it left unanswered confirms nothing.
        if (socket->aborted()) {
            broken = FAILED(result) ? result : E_NET_CLOSED;
            break;
        }
        stamped[order[answered]] = result;
    }
    if (FAILED(broken)) return LOG_FAILED(kMethod, broken);
    return S_OK;
}
