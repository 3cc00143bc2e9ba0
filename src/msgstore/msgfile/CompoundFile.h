#pragma once
// Reading and writing compound files through libgsf.
#include <string>

#include "msgstore/msgfile/StorageNode.h"
#include "platform/error/HResult.h"

namespace msgstore {

// Parses a compound file held in memory. MAPI_E_CORRUPT_DATA when it is malformed.
HRESULT readCompoundFile(const Bytes& file, StorageNode& root);
// Reads the file at `path` (UTF-8): STG_E_FILENOTFOUND when it is missing.
HRESULT readCompoundFilePath(const std::string& path, StorageNode& root);
// Writes `root` to `path` through a temp file in the same folder and a rename, so a failed
// write leaves the old file in place. `sectorSize` is 4096 or 512.
HRESULT writeCompoundFile(const std::string& path, const StorageNode& root, std::uint32_t sectorSize);

} // namespace msgstore
