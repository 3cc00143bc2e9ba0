#pragma once
// What the sync manager needs of the connection manager: its connection to a sharing server,
// the handshake, the bytes this client keeps in the server's restore store, and (as a restore
// server) what restore points ask of the server.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/restore/IRestoreServer.h"
#include "platform/error/HResult.h"

class CConnectionManager;

class ISyncConnection : public IRestoreServer {
public:
    // Connects the client socket to `host` (a name when `byName`, else a dotted address).
    virtual HRESULT connectToServer(const std::u16string& host, std::uint16_t port, bool byName) = 0;
    // `accepted` 0 when the server refuses this client.
    virtual HRESULT handshakeToServer(std::int32_t& accepted) = 0;
    virtual std::uint16_t getClientPort() = 0;
    // The bytes this client keeps in the server's restore store.
    virtual HRESULT getRestoreSize(std::uint64_t& bytes) = 0;
    virtual void closeClientSocket() = 0;
    // What a remote data access sends its requests through.
    virtual CConnectionManager* dataAccessConnection() = 0;
};

// The engine's own connection manager (WireSyncConnection.h).
std::unique_ptr<ISyncConnection> makeWireConnection();
