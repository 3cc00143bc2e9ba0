#pragma once
// What restore points need of the sharing server that keeps the saved copies of a remote task.
// The connection manager serves it over the wire; every call returns the transport failure,
// the server's reported failure, or 0.
#include <cstdint>
#include <string>
#include <vector>

#include "common/records/SyncItem.h"
#include "platform/error/HResult.h"

class IRestoreServer {
public:
    virtual ~IRestoreServer();

    // This client's folder in the server's restore root.
    virtual HRESULT getRestoreRoot(std::u16string& path) = 0;
    // Creates the folder named by the item's full path (a path on the server); data type 1
    // for files.
    virtual HRESULT createFolder(const _DUVA_SYNC_ITEM& item, std::int32_t dataType) = 0;
    // Deletes a folder of the server's restore root with everything in it.
    virtual HRESULT deleteRecusiveFileFolder(const std::u16string& path) = 0;
    // Raises (subtract 0) or lowers (subtract 1) the bytes this client keeps on the server.
    virtual HRESULT addRestoreSize(std::uint64_t bytes, std::int32_t subtract) = 0;
    // Whether a folder of the server's restore root exists.
    virtual HRESULT checkRestorePointExist(const std::u16string& path, std::int32_t& exists) = 0;
    // The names of the folders in a folder of this client's part of the restore root.
    virtual HRESULT getSubFolders(const std::u16string& path, std::vector<std::u16string>& names) = 0;
};
