#pragma once
// Our own compound-file writer (version 3 with 512-byte sectors, version 4 with 4096-byte
// sectors): FAT, DIFAT, mini stream, mini FAT and a red-black directory tree laid out for any
// size. The file is written in one pass, so a large stream is never copied again.
#include <cstdint>

#include "msgstore/msgfile/StorageNode.h"
#include "platform/error/HResult.h"

namespace msgstore {

// Writes `root` to the open descriptor `fd` (positioned at 0). `sectorSize` is 512 or 4096.
// STG_E_INVALIDNAME for a name longer than 31 characters, STG_E_WRITEFAULT when writing fails,
// STG_E_MEDIUMFULL when the disk is full.
HRESULT writeCfb(int fd, const StorageNode& root, std::uint32_t sectorSize);

} // namespace msgstore
