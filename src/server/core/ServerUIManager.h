#pragma once
// The sharing server's network start and stop: the configuration store, the discovery
// responder and the TCP front. (The client has a class of this name too, a bridge from its
// windows to its engine; this one lives in its own namespace.)
#include <cstdint>

#include "platform/error/HResult.h"
#include "server/core/BroadcastSvr.h"
#include "server/core/ConfigMgr.h"
#include "server/core/NCallBack.h"
#include "server/core/ServerSeams.h"
#include "server/core/ServerSideSocket.h"

namespace server {

class CUIManager {
public:
    explicit CUIManager(ServerSeams seams = {});
    // stop()
    ~CUIManager();
    CUIManager(const CUIManager&) = delete;
    CUIManager& operator=(const CUIManager&) = delete;

    // Loads the configuration (the default record when it cannot be read), starts discovery and
    // the TCP front on the configured port (0 counts as not set: 6796). The TCP front's failure
    // is returned (0x80072740 for a port that is taken); discovery's is kept, and neither is
    // told to the user here. Discovery answers before the TCP front listens. The answerer is
    // asked until stop() returns.
    HRESULT initialize(INCallBack* answerer);
    // Whether discovery found its UDP port held by another program at initialize(): it then
    // answers nobody until the next start, while the TCP front may listen all the same.
    bool discoveryPortTaken() const;
    // The stop order: every pending question ends denied, then discovery stops, then the TCP
    // front with every connection.
    void stop();
    // The port initialize() took from the configuration.
    std::uint16_t port() const { return discovery_.port; }

    CConfigMgr& configMgr() { return config_; }
    DiscoveryState& discovery() { return discovery_; }
    CServerSideSocket& serverSocket() { return socket_; }

private:
    ServerSeams seams_;
    INCallBack* answerer_ = nullptr;
    CConfigMgr config_;
    DiscoveryState discovery_;
    CServerSideSocket socket_;
};

} // namespace server
