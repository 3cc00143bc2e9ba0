#pragma once
// The service's allocation functions. A parent block from allocateBuffer can carry children
// from allocateMore; freeing the parent frees every child with it.
#include <cstddef>

#include "msgstore/api/MapiDefs.h"

namespace msgstore {

mapi::SCODE allocateBuffer(mapi::ULONG cb, void** out);
mapi::SCODE allocateMore(mapi::ULONG cb, void* parent, void** out);
mapi::ULONG freeBuffer(void* buffer);
void freeRows(mapi::SRowSet* rows);

// Allocates a block (a parent when `parent` is null, else one of its children) and copies
// `cb` bytes into it; null on failure.
void* allocCopy(const void* data, std::size_t cb, void* parent);

} // namespace msgstore
