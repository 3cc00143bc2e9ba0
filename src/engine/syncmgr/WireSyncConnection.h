#pragma once
// The sync manager's connection over a connection manager of its own: what the engine and the
// restore points ask of a sharing server, as requests on the wire. The same manager is the one
// the remote data access of the engine's tasks sends through.
#include <memory>

#include "engine/syncmgr/SyncConnection.h"
#include "net/ConnectionManager.h"

class CWireSyncConnection final : public ISyncConnection {
public:
    explicit CWireSyncConnection(ConnectionSeams seams = {});

    // `byName` asks for a look-up of the host's name; otherwise it is a dotted address.
    HRESULT connectToServer(const std::u16string& host, std::uint16_t port, bool byName) override;
    HRESULT handshakeToServer(std::int32_t& accepted) override;
    std::uint16_t getClientPort() override;
    HRESULT getRestoreSize(std::uint64_t& bytes) override;
    void closeClientSocket() override;
    CConnectionManager* dataAccessConnection() override { return &manager_; }

    HRESULT getRestoreRoot(std::u16string& path) override;
    HRESULT createFolder(const _DUVA_SYNC_ITEM& item, std::int32_t dataType) override;
    HRESULT deleteRecusiveFileFolder(const std::u16string& path) override;
    HRESULT addRestoreSize(std::uint64_t bytes, std::int32_t subtract) override;
    HRESULT checkRestorePointExist(const std::u16string& path, std::int32_t& exists) override;
    HRESULT getSubFolders(const std::u16string& path, std::vector<std::u16string>& names) override;

private:
    CConnectionManager manager_;
};
