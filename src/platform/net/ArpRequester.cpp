/*
 * Asks over ARP whether a host on the local link answers for an IPv4 address. open comes first: it
 * fetches the interface's hardware address and binds a packet socket to that interface. ask then
 * broadcasts one request and polls until a matching reply, the deadline, a wake-up or an error.
 * Results are errno values with 0 for an answer; repeating a request is left to the caller.
 */
#include "platform/net/ArpRequester.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/capability.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::net {

namespace {

using Clock = std::chrono::steady_clock;

// An ARP packet for IPv4 over Ethernet, as it travels after the link header.
struct [[gnu::packed]] ArpPacket {
    std::uint16_t hardwareType;
    std::uint16_t protocolType;
    std::uint8_t hardwareLength;
    std::uint8_t protocolLength;
    std::uint16_t operation;
    unsigned char senderMac[6];
    std::uint32_t senderIp;
    unsigned char targetMac[6];
    std::uint32_t targetIp;
};
// Without packing, senderIp would move from offset 14 to 16 and targetIp from 24 to 28, making 32
// bytes that no longer match the wire.
static_assert(sizeof(ArpPacket) == 28);

} // namespace

bool ArpRequester::permitted() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    // The sets come as two 32-bit words, so capability 13 is bit 13 of word 0 and 33 would be bit
    // 1 of word 1.
    auto has = [&](int cap) { return (data[cap / 32].effective & (1u << (cap % 32))) != 0; };
    return has(CAP_NET_RAW) && has(CAP_NET_ADMIN);
}

int ArpRequester::open(const LocalAddress& via) {
    if (int err = hardwareAddress(via.interfaceName, mac_)) return err;
    // With SOCK_DGRAM the kernel adds and strips the link header, so buffers start at the ARP
    // packet. SOCK_NONBLOCK lets ask drain the queue without getting stuck.
    fd_.reset(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ARP)));
    if (!fd_.valid()) return errno;
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = htons(ETH_P_ARP);
    local.sll_ifindex = static_cast<int>(via.interfaceIndex);
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return errno;
    via_ = via;
    return 0;
}

int ArpRequester::ask(std::uint32_t target, int timeoutMs, int wakeFd) {
    if (!fd_.valid()) return EBADF;
    ArpPacket request{};
    request.hardwareType = htons(ARPHRD_ETHER);
    request.protocolType = htons(ETH_P_IP);
    request.hardwareLength = 6;
    request.protocolLength = 4;
    request.operation = htons(ARPOP_REQUEST);
    std::memcpy(request.senderMac, mac_, 6);
    request.senderIp = htonl(via_.address);
    request.targetIp = htonl(target);

    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_ARP);
    to.sll_ifindex = static_cast<int>(via_.interfaceIndex);
    to.sll_halen = 6;
    std::memset(to.sll_addr, 0xFF, 6);
    if (::sendto(fd_.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        return errno;

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Recomputed each round, so unrelated ARP traffic cannot stretch the wait. Fractions of a
        // millisecond are cut off, and a timeout of 0 sends the request but returns ETIMEDOUT
        // without looking for a reply.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return ETIMEDOUT;
        pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int n = ::poll(fds, wakeFd >= 0 ? 2 : 1, static_cast<int>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A wake-up wins over a reply that arrived in the same poll. `wakeFd` is not read here, so
        // it goes on cancelling calls until its owner clears it.
        if (wakeFd >= 0 && (fds[1].revents & POLLIN)) return ECANCELED;
        if (n == 0) continue;
        ArpPacket reply{};
        ssize_t got;
        // Takes everything queued, since the socket also receives ARP packets meant for others;
        // those are dropped.
        while ((got = ::recv(fd_.get(), &reply, sizeof reply, 0)) >= 0) {
            if (got >= static_cast<ssize_t>(sizeof reply) && reply.operation == htons(ARPOP_REPLY) &&
                reply.senderIp == htonl(target))
                return 0;
        }
        // An empty queue leads back to poll for the time that is left.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return errno;
    }
}

} // namespace platform::net
