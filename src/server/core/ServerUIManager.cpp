/*
 * Starts the server's network side in a fixed order and stops it in another. The configured port
 * feeds both the discovery responder and the TCP front, and discovery is given time to bind before
 * the front begins to listen. Stopping first releases workers held by a question.
 */
#include "server/core/ServerUIManager.h"

#include "common/log/DebugLog.h"
#include "dataio/Mevro.h"
#include "platform/error/Win32Error.h"

namespace server {

// seams_ is declared before socket_, so it copies the argument before the move empties it.
CUIManager::CUIManager(ServerSeams seams) : seams_(seams), socket_(std::move(seams)) {
    discovery_.bindAddress = seams_.bindAddress;
}

CUIManager::~CUIManager() { stop(); }

HRESULT CUIManager::initialize(INCallBack* answerer) {
    constexpr const char16_t* kMethod = u" (CUIManager::initialize)";
    _DUVA_SERVER_CONFIG config;
    if (FAILED(config_.loadConfig(config))) config = _DUVA_SERVER_CONFIG{};
    const std::uint16_t port = serverPortOf(config);
    discovery_.port = port;
    answerer_ = answerer;
    RETURN_IF_FAILED(kMethod, CBroadcastSvr::start(&discovery_));
    // Bound (or given up, having said why) before anyone is told the server listens.
    if (!discovery_.run->ready.waitFor(std::chrono::milliseconds(CBroadcastSvr::kStopWaitMs)))
        LOG_FAILED(kMethod, hresultFromWin32(win32::ERROR_TIMEOUT));

    std::int32_t withMail = 0;
    if (config.shareMail) {
        if (seams_.mailInstalled) {
            withMail = seams_.mailInstalled() ? 1 : 0;
        } else {
            std::int32_t installed = 0;
            // A failed query counts as no mail service.
            withMail = SUCCEEDED(CMevro::beOutlookInstalled(installed)) && installed ? 1 : 0;
        }
    }
    // A failure here leaves discovery running until stop().
    RETURN_IF_FAILED(kMethod, socket_.create(answerer, withMail, port));
    LOG_INF(kMethod, u"Listening on port %d", static_cast<int>(socket_.port()));
    return S_OK;
}

bool CUIManager::discoveryPortTaken() const {
    return discovery_.run && discovery_.run->result.load() == hresultFromWin32(win32::WSAEADDRINUSE);
}

void CUIManager::stop() {
    // No connection waits on a question any more, so every worker can end.
    if (answerer_) answerer_->cancelConnectRequests();
    // Cleared so that the destructor's stop() does not call an answerer that may be gone by then.
    answerer_ = nullptr;
    CBroadcastSvr::stop(&discovery_);
    socket_.destroy();
}

} // namespace server
