#pragma once
// A structural check of a compound file before it is handed to the reader: header fields,
// every sector chain (in range, no cycles, long enough for its stream), the directory tree
// (links in range, each entry reached once, bounded depth) and the mini stream.
#include "msgstore/core/PropValue.h"

namespace msgstore {

constexpr std::size_t kMaxCompoundFileSize = 256u * 1024 * 1024;
constexpr int kMaxStorageDepth = 16;

// True when the file is a well-formed compound file within our limits.
bool checkCompoundFile(const Bytes& file);

} // namespace msgstore
