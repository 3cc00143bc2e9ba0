#pragma once
// This PC's IPv4 addresses, as the interfaces report them (getifaddrs).
#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

struct LocalAddress {
    std::string interfaceName;
    unsigned interfaceIndex = 0;
    std::uint32_t address = 0;     // host byte order
    std::uint32_t netmask = 0;
    std::uint32_t broadcast = 0;   // 0 when the interface has none
    bool up = false;
    bool loopback = false;
    bool canBroadcast = false;
};

// Every IPv4 address of every interface. 0 or the errno.
int listLocalAddresses(std::vector<LocalAddress>& out);

// 127.0.0.0/8.
inline bool isLoopbackAddress(std::uint32_t address) { return (address >> 24) == 127; }

// Whether the address is loopback or one of this PC's own. A failed look-up counts as "no".
bool isOwnAddress(std::uint32_t address);

// The interface whose subnet holds the address (the first one, in the system's order). Returns
// false when the address is on no attached subnet.
bool interfaceFor(std::uint32_t address, LocalAddress& out);

// The hardware address of an interface (6 bytes). 0 or the errno.
int hardwareAddress(const std::string& interfaceName, unsigned char mac[6]);

} // namespace platform::net
