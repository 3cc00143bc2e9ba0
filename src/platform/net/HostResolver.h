#pragma once
// Name look-ups, behind an interface so that tests can answer them.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

class IHostResolver {
public:
    virtual ~IHostResolver();
    // The IPv4 addresses (host byte order) of a host name, in the resolver's order: 0 or the
    // Winsock number of the failure (11001 for an unknown name).
    virtual std::uint32_t resolveIPv4(const std::string& name, std::vector<std::uint32_t>& addresses) = 0;
    // The host name of an IPv4 address: 0 or the Winsock number of the failure.
    virtual std::uint32_t nameOfIPv4(std::uint32_t address, std::string& name) = 0;
};

// getaddrinfo and getnameinfo of the system, IPv4 only.
IHostResolver& systemResolver();

// Dotted text of an address in host byte order, and back (false for anything else).
std::string dottedText(std::uint32_t address);
bool parseDotted(const std::string& text, std::uint32_t& address);

} // namespace platform::net
