#pragma once
// The Port setting: the server's TCP port and the UDP port of discovery, under the client's
// registry key ("Port", REG_DWORD), 6796 when it is not set.
#include <cstdint>

#include "platform/error/HResult.h"

// The port in force; 6796 when the value cannot be read or holds 0 (each failure logged).
std::uint16_t getClientPort();
// Only 1 to 65535; anything else gives E_INVALIDARG and changes nothing.
HRESULT setClientPort(std::int64_t port);
