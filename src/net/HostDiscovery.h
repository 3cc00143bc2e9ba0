#pragma once
// The address of a server by its host name, from one round of discovery: the first server that
// answers within the time with that name (compared without regard to ASCII case).
#include <cstdint>
#include <string>

#include "net/Hostfinder.h"
#include "platform/error/HResult.h"

constexpr int kDiscoveryLookupMs = 2000;

// 0 and the dotted address, or the failure (0x80070043 when no server answered with the name).
HRESULT discoverHostAddress(const std::u16string& name, std::uint16_t port, std::u16string& ip,
                            int waitMs = kDiscoveryLookupMs, HostfinderSeams seams = {});
