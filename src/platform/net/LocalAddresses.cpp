/*
 * Asks the kernel for the interfaces anew at each call and keeps nothing between calls, so a
 * change of network shows at the next one. listLocalAddresses() builds the list that
 * isOwnAddress() and interfaceFor() search, in host byte order so that masks apply directly.
 * hardwareAddress() works apart from that list, by an ioctl on an interface name.
 */
#include "platform/net/LocalAddresses.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::net {

namespace {

std::uint32_t hostOrder(const sockaddr* sa) {
    if (!sa || sa->sa_family != AF_INET) return 0;
    return ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
}

} // namespace

int listLocalAddresses(std::vector<LocalAddress>& out) {
    out.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return errno;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        LocalAddress a;
        a.interfaceName = it->ifa_name ? it->ifa_name : "";
        a.interfaceIndex = ::if_nametoindex(a.interfaceName.c_str());
        a.address = hostOrder(it->ifa_addr);
        a.netmask = hostOrder(it->ifa_netmask);
        a.up = (it->ifa_flags & IFF_UP) != 0;
        a.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        a.canBroadcast = (it->ifa_flags & IFF_BROADCAST) != 0;
        // ifa_broadaddr shares its storage with the peer address of a point-to-point link, so it
        // is read only under IFF_BROADCAST.
        if (a.canBroadcast) a.broadcast = hostOrder(it->ifa_broadaddr);
        out.push_back(std::move(a));
    }
    ::freeifaddrs(list);
    return 0;
}

bool isOwnAddress(std::uint32_t address) {
    if (isLoopbackAddress(address)) return true;
    std::vector<LocalAddress> all;
    if (listLocalAddresses(all) != 0) return false;
    for (const LocalAddress& a : all)
        if (a.address == address) return true;
    return false;
}

bool interfaceFor(std::uint32_t address, LocalAddress& out) {
    std::vector<LocalAddress> all;
    if (listLocalAddresses(all) != 0) return false;
    for (const LocalAddress& a : all) {
        // A zero netmask would match every address.
        if (!a.up || a.loopback || a.netmask == 0) continue;
        // Under the mask 0xFFFFFF00, 0x0A000114 and 0x0A00014D both reduce to 0x0A000100 and
        // match.
        if ((a.address & a.netmask) == (address & a.netmask)) {
            out = a;
            return true;
        }
    }
    return false;
}

int hardwareAddress(const std::string& interfaceName, unsigned char mac[6]) {
    // The name must leave room for its terminating zero, which the zeroed ifreq supplies.
    if (interfaceName.size() >= IFNAMSIZ) return EINVAL;
    // This socket carries no traffic; it only gives the ioctl a descriptor to work on.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    ifreq req{};
    std::memcpy(req.ifr_name, interfaceName.c_str(), interfaceName.size());
    int err = ::ioctl(fd, SIOCGIFHWADDR, &req) == 0 ? 0 : errno;
    ::close(fd);
    if (err == 0) std::memcpy(mac, req.ifr_hwaddr.sa_data, 6);
    return err;
}

} // namespace platform::net
