#pragma once
// SHA-256 of a byte string, as lower-case hex: dumps name large values by it, so a value can be
// compared with the file it came from without printing it.
#include <string>

#include "msgstore/core/PropValue.h"

namespace msgstore::tool {

std::string sha256Hex(const Bytes& data);

} // namespace msgstore::tool
