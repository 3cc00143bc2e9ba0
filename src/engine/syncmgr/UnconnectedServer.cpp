/*
 * Implements the connection interface with no server behind it. The requests that return a result
 * code all fail through one helper with the same logged code, while the port, the socket close and
 * the data access pointer give neutral answers and log nothing.
 */
#include "common/log/DebugLog.h"
#include "engine/syncmgr/SyncConnection.h"

namespace {

// Win32 error 50 wrapped as a result code, 0x80070032, so FAILED() holds for it.
constexpr HRESULT kNoServer = hresultFromWin32(win32::ERROR_NOT_SUPPORTED);

HRESULT refuse(const char16_t* method) { return LOG_FAILED(method, kNoServer); }

class CUnconnectedServer final : public ISyncConnection {
public:
    HRESULT connectToServer(const std::u16string&, std::uint16_t, bool) override {
        return refuse(u" (CUnconnectedServer::connectToServer)");
    }
    HRESULT handshakeToServer(std::int32_t& accepted) override {
        // Set before the failure is returned, so a caller that reads it regardless finds 0 and not
        // an old value.
        accepted = 0;
        return refuse(u" (CUnconnectedServer::handshakeToServer)");
    }
    std::uint16_t getClientPort() override { return 0; }
    HRESULT getRestoreSize(std::uint64_t& bytes) override {
        bytes = 0;
        return refuse(u" (CUnconnectedServer::getRestoreSize)");
    }
    void closeClientSocket() override {}
    // There is no manager to send through, so a caller has to test this pointer before using it.
    CConnectionMgr* dataAccessConnection() override { return nullptr; }

    HRESULT getRestoreRoot(std::u16string&) override { return refuse(u" (CUnconnectedServer::getRestoreRoot)"); }
    HRESULT createFolder(const _DUVA_SYNC_ITEM&, std::int32_t) override {
        return refuse(u" (CUnconnectedServer::createFolder)");
    }
    HRESULT deleteRecusiveFileFolder(const std::u16string&) override {
        return refuse(u" (CUnconnectedServer::deleteRecusiveFileFolder)");
    }
    HRESULT addRestoreSize(std::uint64_t, std::int32_t) override {
        return refuse(u" (CUnconnectedServer::addRestoreSize)");
    }
    HRESULT checkRestorePointExist(const std::u16string&, std::int32_t&) override {
        return refuse(u" (CUnconnectedServer::checkRestorePointExist)");
    }
};

} // namespace

std::unique_ptr<ISyncConnection> makeUnconnectedServer() { return std::make_unique<CUnconnectedServer>(); }
