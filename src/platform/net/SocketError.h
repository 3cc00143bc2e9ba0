#pragma once
// Socket errors as the Winsock numbers the system reports (EADDRINUSE is 10048, so a busy port
// reads 0x80072740); anything else through the common errno table.
#include <cstdint>

#include "platform/error/HResult.h"

namespace platform::net {

std::uint32_t win32FromSocketErrno(int err);
inline HRESULT hresultFromSocketErrno(int err) { return hresultFromWin32(win32FromSocketErrno(err)); }

// A failed name look-up (getaddrinfo's EAI_* code, with errno for EAI_SYSTEM) as Winsock number.
std::uint32_t win32FromLookupError(int eai, int err);

} // namespace platform::net
