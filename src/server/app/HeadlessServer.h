#pragma once
// The sharing server without a display: what the main window does for the network, with the
// headless prompt (every client that is not trusted is denied) and the log's balloon line.
//
// start() empties the server's Temp folder (message files and transfer folders a killed server
// left), then starts discovery and the TCP front on the configured port. It saves nothing:
// whether mail is shared is computed from Config.dvu and the mail service, never written back.
// stop() runs the stop order: pending questions end denied, discovery stops, the TCP front
// stops with every connection.
#include "platform/error/HResult.h"
#include "server/core/NetworkHandler.h"
#include "server/core/ServerSeams.h"
#include "server/core/ServerUIManager.h"

class CHeadlessServer {
public:
    explicit CHeadlessServer(ServerSeams seams = {});
    ~CHeadlessServer();
    CHeadlessServer(const CHeadlessServer&) = delete;
    CHeadlessServer& operator=(const CHeadlessServer&) = delete;

    // The TCP front's failure (0x80072740 for a port that is taken), logged.
    HRESULT start();
    void stop();

    // Removes everything below <server settings>/Temp, links not followed.
    static HRESULT emptyTempFolder();

    // The port start() took from the configuration.
    std::uint16_t port() const { return ui_.port(); }
    // Whether discovery found that port held by another program.
    bool discoveryPortTaken() const { return ui_.discoveryPortTaken(); }

private:
    server::CUIManager ui_;
    CNetworkHandler handler_;
};
