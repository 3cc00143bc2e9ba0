#pragma once
// The kernel's IPv4 neighbour table (the ARP cache), read and changed over rtnetlink.
#include <cstdint>

namespace platform::net {

enum class NeighbourState {
    Missing,     // no entry for the address
    Resolving,   // the kernel asks and has no answer yet
    Reachable,   // answered recently, is being re-checked, or a fixed entry
    Stale,       // answered once; nobody has confirmed it since
    Failed,      // the kernel asked and nobody answered
};

// The state of the first entry for the address on any interface. 0 or the errno.
int queryNeighbour(std::uint32_t address, NeighbourState& state);

// Deletes the first entry for the address (needs CAP_NET_ADMIN). 0, ENOENT when there is none,
// or the errno.
int deleteNeighbour(std::uint32_t address);

} // namespace platform::net
