/*
 * Forwards the calls of a sync connection to the connection manager it owns and passes the result
 * codes back unchanged. Connecting and listing subfolders also adapt their arguments or results to
 * the manager's types, and the client port comes from a free function, not from the manager.
 */
#include "engine/syncmgr/WireSyncConnection.h"

#include "net/ClientPort.h"

CWireSyncConnection::CWireSyncConnection(ConnectionSeams seams) : manager_(std::move(seams)) {}

HRESULT CWireSyncConnection::connectToServer(const std::u16string& host, std::uint16_t port, bool byName) {
    // The sense is inverted for the manager: a host name passes 0, a dotted address 1.
    return manager_.connectToServer(host, port, byName ? 0 : 1);
}

HRESULT CWireSyncConnection::handshakeToServer(std::int32_t& accepted) { return manager_.handshakeToServer(accepted); }

// The leading :: picks the global function; without it this method would call itself without end.
std::uint16_t CWireSyncConnection::getClientPort() { return ::getClientPort(); }

HRESULT CWireSyncConnection::getRestoreSize(std::uint64_t& bytes) { return manager_.getRestoreSize(bytes); }

void CWireSyncConnection::closeClientSocket() { manager_.disconnect(); }

HRESULT CWireSyncConnection::getRestoreRoot(std::u16string& path) { return manager_.getRestoreRoot(path); }

HRESULT CWireSyncConnection::createFolder(const _DUVA_SYNC_ITEM& item, std::int32_t dataType) {
    return manager_.createFolder(item, dataType);
}

HRESULT CWireSyncConnection::deleteRecusiveFileFolder(const std::u16string& path) {
    return manager_.deleteRecusiveFileFolder(path);
}

HRESULT CWireSyncConnection::addRestoreSize(std::uint64_t bytes, std::int32_t subtract) {
    return manager_.addRestoreSize(bytes, subtract);
}

HRESULT CWireSyncConnection::checkRestorePointExist(const std::u16string& path, std::int32_t& exists) {
    return manager_.checkRestorePointExist(path, exists);
}

HRESULT CWireSyncConnection::getSubFolders(const std::u16string& path, std::vector<std::u16string>& names) {
    FolderItemList folders;
    HRESULT hr = manager_.getSubFolders(WIRE_DATA_FILES, path, folders);
    if (FAILED(hr)) return hr;
    // Names are appended, so entries already in the list stay; a failed request returns above and
    // leaves the list untouched.
    for (const _DUVA_FOLDER_ITEM& folder : folders) names.push_back(folder.name);
    return S_OK;
}

std::unique_ptr<ISyncConnection> makeWireConnection() { return std::make_unique<CWireSyncConnection>(); }
