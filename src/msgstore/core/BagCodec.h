#pragma once
// A whole property bag in one blob (recipients and attachments in the database):
// a 32-bit count, then per value its tag, a 32-bit length and the canonical bytes.
#include "msgstore/core/PropValue.h"

namespace msgstore {

Bytes encodeBag(const PropBag& bag);
// False for malformed data or values.
bool decodeBag(const Bytes& data, PropBag& bag);

} // namespace msgstore
