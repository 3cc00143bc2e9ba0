// A connection that a failure ended, made again for the requests that follow.
#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "net/ConnectionManager.h"
#include "platform/error/Win32Error.h"

namespace {

// The resume's own flag, cleared however it ends.
class Resuming {
public:
    explicit Resuming(bool& flag) : flag_(flag) { flag_ = true; }
    ~Resuming() { flag_ = false; }
    Resuming(const Resuming&) = delete;
    Resuming& operator=(const Resuming&) = delete;

private:
    bool& flag_;
};

} // namespace

std::shared_ptr<platform::net::ISocket> CConnectionManager::_connection(HRESULT& why) {
    if (auto socket = socket_.acquire()) return socket;
    why = hresultFromWin32(win32::WSAENOTSOCK);
    if (HRESULT lost = session_.givenUpCause(); FAILED(lost)) {
        why = lost;
        return nullptr;
    }
    ResumableSession::Target target;
    if (resuming_ || !session_.resumable(target)) return nullptr;
    why = _resume(target);
    if (FAILED(why)) return nullptr;
    auto socket = socket_.acquire();
    if (!socket) why = hresultFromWin32(win32::WSAENOTSOCK);
    return socket;
}

void CConnectionManager::_closeAfter(const std::shared_ptr<platform::net::ISocket>& used, HRESULT cause) {
    // The failing request returns at once; the next one (or resumeIfLost) makes it again.
    session_.lost(cause);
    socket_.closeIf(used);
}

HRESULT CConnectionManager::resumeIfLost() {
    // A connection that is there is not waited for (a row of puts may hold it on another thread).
    if (!socket_.isOpen()) {
        std::lock_guard<std::recursive_mutex> one(exchange_);
        HRESULT why = S_OK;
        _connection(why);   // made again, unless another request did meanwhile
    }
    return session_.givenUpCause();
}

HRESULT CConnectionManager::_resume(const ResumableSession::Target& target) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::resume)";
    Resuming resuming(resuming_);
    LOG_WRN(kMethod, u"The connection to %s ended (Error Code: %x); it is made again", target.ip,
            static_cast<unsigned>(session_.cause()));
    HRESULT hr = E_FAIL;
    for (int attempt = 0; attempt < kResumeTries; ++attempt) {
        if (attempt > 0 && !session_.pause(seams_.resumePause * attempt, target.generation))
            return LOG_FAILED(kMethod, E_CANCELLED);
        hr = socket_.connectToServer(target.ip, target.port);
        std::int32_t accepted = 0;
        if (SUCCEEDED(hr)) hr = handshakeToServer(accepted);
        if (SUCCEEDED(hr) && accepted != 1) hr = E_NET_REFUSED;
        for (int kind = 0; kind < ResumableSession::kLockKinds && SUCCEEDED(hr); ++kind)
            if (target.locks[kind].held) hr = lockShareFolder(target.locks[kind].path, kind + 1);
        if (SUCCEEDED(hr)) {
            if (session_.resumed(target.generation)) {
                ++connections_;
                LOG_INF(kMethod, u"Connected to %s again (try %d)", target.ip, attempt + 1);
                return S_OK;
            }
            // Ended on purpose meanwhile.
            socket_.close();
            return LOG_FAILED(kMethod, E_CANCELLED);
        }
        socket_.close();
        LOG_WRN(kMethod, u"Try %d to connect to %s again failed (Error Code: %x)", attempt + 1, target.ip,
                static_cast<unsigned>(hr));
        // A server that refuses this client will not take it on another try.
        if (hr == E_NET_REFUSED) break;
    }
    session_.giveUp(hr);
    const HRESULT cause = session_.givenUpCause();
    LOG_ERR(kMethod, u"The connection to %s could not be made again; it ended with Error Code: %x", target.ip,
            static_cast<unsigned>(cause));
    return cause;
}
