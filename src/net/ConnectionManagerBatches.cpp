// Requests of many files at once: puts in a row and stamps sent ahead of their replies.
#include <algorithm>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "net/ConnectionManager.h"
#include "net/NetworkHelper.h"
#include "net/WireEndpoint.h"
#include "platform/error/Win32Error.h"
#include "wire/DataPacker.h"
#include "wire/PackageTypes.h"

namespace {

// Requests sent ahead of their replies: the replies of so many (a few bytes each) always fit
// in the receive buffer, so the server never waits to answer while the client still sends.
constexpr std::size_t kStampsAhead = 64;

} // namespace

HRESULT CConnectionManager::putFilesFrom(std::vector<PutJob>& jobs, const PipelinedPuts::Refused& refused) {
    return _raw(u" (CConnectionManager::putFilesFrom)", [&](const WireEndpoint& on, bool& intact) {
        return PipelinedPuts(on, refused).run(jobs, intact);
    });
}

HRESULT CConnectionManager::setFileLastWriteTimes(const std::vector<_DUVA_SYNC_ITEM>& items,
                                                  std::vector<HRESULT>& results) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::setFileLastWriteTimes)";
    std::lock_guard<std::recursive_mutex> one(exchange_);
    HRESULT broken = S_OK;
    auto socket = _connection(broken);
    if (socket) broken = S_OK;
    results.assign(items.size(), broken);
    std::size_t sent = 0, answered = 0;
    for (; answered < items.size() && SUCCEEDED(broken); ++answered) {
        WireEndpoint ep{*socket, _probe()};
        // Keep the window full.
        for (; sent < items.size() && sent < answered + kStampsAhead; ++sent) {
            CDataPacker payload;
            HRESULT hr = payload.packItem(items[sent]);
            if (SUCCEEDED(hr))
                hr = NetworkHelper::sendPackage(ep, PKG_SET_FILE_WRITE_TIME_REQUEST, payload.data(), payload.length());
            if (FAILED(hr)) {
                _closeAfter(socket, hr);
                broken = hr;
                break;
            }
        }
        if (FAILED(broken)) break;
        results[answered] = _reply(kMethod, socket, PKG_SET_FILE_WRITE_TIME_REPLY, 0, {}, NetworkHelper::kNoLimit,
                                   reply_bound::kMaxPlainReply);
        // A failure the server reported leaves the connection as it was; any other closed it.
        if (socket->aborted()) broken = FAILED(results[answered]) ? results[answered] : E_NET_CLOSED;
    }
    // What was not answered shares the failure that ended the connection.
    for (std::size_t i = answered; i < items.size(); ++i) results[i] = broken;
    if (FAILED(broken)) return LOG_FAILED(kMethod, broken);
    return S_OK;
}
