#include "server/core/NetworkHandler.h"

#include <algorithm>

#include "common/log/DebugLog.h"
#include "dataio/Mevro.h"

namespace {

bool hasGuid(const _DUVA_SERVER_CONFIG& config, const GUID& guid) {
    return std::any_of(config.trustedHosts.begin(), config.trustedHosts.end(),
                       [&](const _DUVA_HOST_ITEM& h) { return h.guid == guid; });
}

bool sameNames(const _DUVA_HOST_ITEM& a, const _DUVA_HOST_ITEM& b) {
    return a.hostName == b.hostName && a.userName == b.userName;
}

// Another identity's entry holds the item's names.
bool namesHeldByAnother(const _DUVA_SERVER_CONFIG& config, const _DUVA_HOST_ITEM& host) {
    return std::any_of(config.trustedHosts.begin(), config.trustedHosts.end(),
                       [&](const _DUVA_HOST_ITEM& h) { return !(h.guid == host.guid) && sameNames(h, host); });
}

} // namespace

CNetworkHandler::CNetworkHandler(CConfigMgr* config, IConnectPrompt* prompt, IBalloonNotifier* balloon)
    : config_(config), prompt_(prompt ? prompt : &headless_), balloon_(balloon ? balloon : &logBalloon_) {}

_DUVA_SERVER_CONFIG CNetworkHandler::loadOrDefault() {
    _DUVA_SERVER_CONFIG config;
    if (!config_ || FAILED(config_->loadConfig(config))) config = _DUVA_SERVER_CONFIG{};
    return config;
}

HRESULT CNetworkHandler::save(const _DUVA_SERVER_CONFIG& config) {
    if (!config_) return E_POINTER;
    const HRESULT hr = LOG_IF_FAILED(u" (CNetworkHandler::onConnectRequest)", config_->saveConfig(config));
    if (saveListener_) saveListener_(hr, config);
    return hr;
}

int CNetworkHandler::onConnectRequest(const _DUVA_HOST_ITEM& host) {
    ConnectQuestion question;
    return onConnectRequest(host, question);
}

int CNetworkHandler::onConnectRequest(const _DUVA_HOST_ITEM& host, ConnectQuestion& question) {
    {
        // A trusted client: load and save as one unit.
        std::unique_lock<std::recursive_mutex> hold;
        if (config_) hold = config_->lock();
        _DUVA_SERVER_CONFIG config = loadOrDefault();
        const auto entry = std::find_if(config.trustedHosts.begin(), config.trustedHosts.end(),
                                        [&](const _DUVA_HOST_ITEM& h) { return h.guid == host.guid; });
        if (entry != config.trustedHosts.end()) {
            // Served as the entry it is: its names, and the restore folder they name, change only
            // through the server's user, never by what a client declares.
            _DUVA_HOST_ITEM served = *entry;
            served.ip = host.ip;
            if (!sameNames(served, host))
                LOG_INF(u" (CNetworkHandler::onConnectRequest)",
                        u"Trusted client at %s came as computer %s, user %s: served as its entry, computer %s, user %s",
                        host.ip, host.hostName, host.userName, served.hostName, served.userName);
            HRESULT hr = save(config);
            hold = {};
            if (FAILED(hr)) return hr;
            balloon_->showBalloon(served);
            return 0;
        }
    }

    // Anyone else is asked, once per peer address at a time, and never under a lock.
    if (!beginQuestion(host.ip)) return 1;
    const ConnectAnswer answer = prompt_->ask(host, question);
    endQuestion(host.ip);
    if (answer == ConnectAnswer::Deny) {
        if (question.withdrawn())
            LOG_INF(u" (CNetworkHandler::onConnectRequest)", u"The connection request of %s was withdrawn: %s", host.ip,
                    question.reason() == ConnectQuestion::Reason::Ended ? u"its connection ended"
                                                                        : u"nobody answered it in time");
        return 1;
    }

    if (answer == ConnectAnswer::AcceptTrust) {
        // Reloaded now: whatever changed while the question was open stays.
        std::unique_lock<std::recursive_mutex> hold;
        if (config_) hold = config_->lock();
        _DUVA_SERVER_CONFIG config = loadOrDefault();
        const bool changed = updateTrustedHost(config, host) != 0;
        if (!changed && !hasGuid(config, host.guid)) config.trustedHosts.push_back(host);
        HRESULT hr = save(config);
        if (FAILED(hr)) return hr;
    }
    balloon_->showBalloon(host);
    return 0;
}

int CNetworkHandler::updateTrustedHost(_DUVA_SERVER_CONFIG& config, const _DUVA_HOST_ITEM& host) {
    // No entry ever takes names that another identity's entry holds: two entries of one name
    // would share one restore folder.
    const bool held = namesHeldByAnother(config, host);
    bool changed = false;
    bool known = false;
    for (_DUVA_HOST_ITEM& h : config.trustedHosts) {
        if (!(h.guid == host.guid)) continue;
        known = true;
        if (!held && !sameNames(h, host)) {
            h.userName = host.userName;
            h.hostName = host.hostName;
            changed = true;
        }
    }
    // Names never give an identity that has an entry of its own a second one.
    if (known) return changed ? 1 : 0;
    for (_DUVA_HOST_ITEM& h : config.trustedHosts) {
        if (sameNames(h, host)) {
            h.guid = host.guid;
            changed = true;
        }
    }
    return changed ? 1 : 0;
}

bool CNetworkHandler::getTrustedHost(const GUID& guid, _DUVA_HOST_ITEM& host) {
    const _DUVA_SERVER_CONFIG config = loadOrDefault();
    bool found = false;
    for (const _DUVA_HOST_ITEM& h : config.trustedHosts) {
        if (!(h.guid == guid)) continue;
        // One identity under two names names no one folder (a list written before they were
        // kept apart).
        if (found && !sameNames(h, host)) return false;
        host = h;
        found = true;
    }
    // Nor do names that two identities hold.
    return found && !namesHeldByAnother(config, host);
}

HRESULT CNetworkHandler::getShareFolders(std::list<std::u16string>& folders) {
    folders = loadOrDefault().shareFolders;
    return S_OK;
}

std::int32_t CNetworkHandler::isShareMail() {
    _DUVA_SERVER_CONFIG config;
    if (!config_ || FAILED(config_->loadConfig(config)) || config.shareMail == 0) return 0;
    if (mailInstalled_) return mailInstalled_() ? 1 : 0;
    std::int32_t installed = 0;
    return SUCCEEDED(CMevro::beOutlookInstalled(installed)) && installed != 0 ? 1 : 0;
}

bool CNetworkHandler::beginQuestion(const std::u16string& ip) {
    std::lock_guard<std::mutex> hold(questionsMutex_);
    if (closing_) return false;
    if (pending_.size() >= kOpenQuestions) {
        LOG_INF(u" (CNetworkHandler::onConnectRequest)", u"Connection request of %s denied: %d questions are open",
                ip, static_cast<int>(pending_.size()));
        return false;
    }
    return pending_.insert(ip).second;
}

void CNetworkHandler::endQuestion(const std::u16string& ip) {
    std::lock_guard<std::mutex> hold(questionsMutex_);
    pending_.erase(ip);
}

void CNetworkHandler::cancelConnectRequests() {
    {
        std::lock_guard<std::mutex> hold(questionsMutex_);
        closing_ = true;
    }
    prompt_->cancelAll();
}
