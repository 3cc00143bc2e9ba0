/*
 * Turns host names into IPv4 addresses and back through the system's resolver, and addresses into
 * dotted text and back. Callers see host byte order, so each function converts where it meets the
 * C library. Failed look-ups pass through win32FromLookupError(), which gets both the resolver's
 * code and errno.
 */
#include "platform/net/HostResolver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/net/SocketError.h"

namespace platform::net {

IHostResolver::~IHostResolver() = default;

namespace {

class SystemResolver final : public IHostResolver {
public:
    std::uint32_t resolveIPv4(const std::string& name, std::vector<std::uint32_t>& addresses) override {
        addresses.clear();
        addrinfo hints{};
        hints.ai_family = AF_INET;
        // Without a fixed socket type getaddrinfo may list the same address once for each type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
        // errno goes along because EAI_SYSTEM leaves the actual reason there.
        if (rc != 0) return win32FromLookupError(rc, errno);
        for (addrinfo* it = list; it; it = it->ai_next)
            if (it->ai_family == AF_INET && it->ai_addr)
                addresses.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr.s_addr));
        ::freeaddrinfo(list);
        return 0;
    }

    std::uint32_t nameOfIPv4(std::uint32_t address, std::string& name) override {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(address);
        char host[NI_MAXHOST];
        // NI_NAMEREQD makes an address without a name fail; otherwise its digits would come back
        // as the name.
        int rc = ::getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                               NI_NAMEREQD);
        if (rc != 0) return win32FromLookupError(rc, errno);
        name = host;
        return 0;
    }
};

} // namespace

IHostResolver& systemResolver() {
    static SystemResolver resolver;
    return resolver;
}

std::string dottedText(std::uint32_t address) {
    in_addr a{htonl(address)};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

bool parseDotted(const std::string& text, std::uint32_t& address) {
    in_addr a{};
    // inet_pton wants all four decimal parts; a shorter form is refused and leaves `address` as it
    // was.
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    address = ntohl(a.s_addr);
    return true;
}

} // namespace platform::net
