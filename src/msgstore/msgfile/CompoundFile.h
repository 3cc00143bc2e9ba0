#pragma once
// Compound files: read through libgsf after our own structure check, written by our own writer.
#include <string>

#include "msgstore/msgfile/StorageNode.h"
#include "platform/error/HResult.h"

namespace msgstore {

// Parses a compound file held in memory. MAPI_E_CORRUPT_DATA when it is malformed; `why` then
// says what was wrong.
HRESULT readCompoundFile(const Bytes& file, StorageNode& root, std::string* why = nullptr);
// Reads the file at `path` (UTF-8): STG_E_FILENOTFOUND when it is missing.
HRESULT readCompoundFilePath(const std::string& path, StorageNode& root, std::string* why = nullptr);
// Writes `root` to `path` through a temp file in the same folder and a rename, so a failed
// write leaves the old file in place. `sectorSize` is 4096 or 512.
HRESULT writeCompoundFile(const std::string& path, const StorageNode& root, std::uint32_t sectorSize);

} // namespace msgstore
