#pragma once
// What the sharing server's user sets, as Config.dvu keeps it: the shared folders, whether mail
// is shared, the trusted client hosts, start at logon and the port.
#include <cstdint>
#include <list>
#include <string>

#include "common/Guid.h"
#include "wire/PackageTypes.h"

// One client host, as its handshake names it.
struct _DUVA_HOST_ITEM {
    std::u16string ip;         // the peer's dotted IPv4 text
    std::u16string hostName;   // the client's computer name
    std::u16string userName;
    GUID guid;                 // the client's identity

    friend bool operator==(const _DUVA_HOST_ITEM&, const _DUVA_HOST_ITEM&) = default;
};

using HostItemList = std::list<_DUVA_HOST_ITEM>;

struct _DUVA_SERVER_CONFIG {
    std::int32_t shareMail = 0;
    std::list<std::u16string> shareFolders;   // full local paths, in the user's order
    std::int32_t reserved = 0;                // kept as read; nothing depends on it
    HostItemList trustedHosts;
    std::int32_t startAtLogon = 0;
    std::int32_t port = DEFAULT_SERVER_PORT;  // TCP, and UDP for discovery; 0 counts as not set

    friend bool operator==(const _DUVA_SERVER_CONFIG&, const _DUVA_SERVER_CONFIG&) = default;
};

// The port the server listens on: the configured one, or the default where none fits.
inline std::uint16_t serverPortOf(const _DUVA_SERVER_CONFIG& config) {
    return config.port > 0 && config.port <= 0xFFFF ? static_cast<std::uint16_t>(config.port) : DEFAULT_SERVER_PORT;
}
