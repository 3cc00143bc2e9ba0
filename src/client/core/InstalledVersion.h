#pragma once
// The installed version of the client: the text value "CurrentVersion" of the client's key in
// the machine-wide registry, which the build and install steps write.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error/HResult.h"

// The largest value read, in bytes with its closing zero (the about box's buffer).
constexpr std::uint32_t kMaxVersionBytes = 260;

// E_FAIL (logged) without the key or the value, and for a value that is no text or does not
// fit kMaxVersionBytes: such a value is taken as missing, never shown as whatever its bytes give.
HRESULT readInstalledVersion(std::u16string& version);
// Writes the value under a product's key (product::kClientRegKey or kServerRegKey) in the
// machine-wide registry: the build and install steps do for both products. 0 or a Win32 error.
std::uint32_t writeInstalledVersion(std::u16string_view productKey, std::u16string_view version);
