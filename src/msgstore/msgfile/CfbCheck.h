#pragma once
// A structural check of a compound file before it is handed to the reader: header fields,
// every sector chain (in range, no cycles, long enough for its stream), the directory tree
// (links in range, each entry reached once, bounded depth) and the mini stream.
#include <string>

#include "msgstore/core/PropValue.h"

namespace msgstore {

// Above the size where 4096-byte sectors need DIFAT sectors (about 436 MiB), below what the
// store keeps in one value.
constexpr std::size_t kMaxCompoundFileSize = 900u * 1024 * 1024;
// Each embedded message adds two storage levels.
constexpr int kMaxStorageDepth = 2 * 32 + 4;

// True when the file is a well-formed compound file within our limits; otherwise `why` says
// which structure broke which bound.
bool checkCompoundFile(const Bytes& file, std::string* why = nullptr);

} // namespace msgstore
