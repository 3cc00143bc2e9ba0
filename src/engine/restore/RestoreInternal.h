#pragma once
// Small helpers shared by the restore-point sources; not part of the store's interface.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error/HResult.h"

namespace restore_detail {

// The remote path's prefix "\\host" matches `hostPrefix` exactly (followed by its backslash).
bool isOfHost(std::u16string_view remotePath, std::u16string_view hostPrefix);
// The path with every link resolved; the system error when it cannot be.
HRESULT resolvePath(std::u16string_view path, std::u16string& resolved);
// A folder, created when missing (anything already there is fine).
HRESULT ensureFolder(std::u16string_view path);

} // namespace restore_detail
