/*
 * Looks up and deletes ARP entries by exchanging rtnetlink messages with the kernel. Both public
 * functions start with findEntry(), which asks for a dump of the table and walks the replies.
 * queryNeighbour() then maps the entry's state bits to a NeighbourState, while deleteNeighbour()
 * puts the entry's interface index into a delete request on a second socket. Each socket serves
 * one request, so the replies to one cannot mix with those to another.
 */
#include "platform/net/NeighbourTable.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/handle/UniqueFd.h"

namespace platform::net {

namespace {

// Each answer of the kernel comes within this time, or the request failed.
constexpr int kReplyMs = 1000;

struct Entry {
    bool found = false;
    int interfaceIndex = 0;
    std::uint16_t state = 0;
};

int openNetlink(UniqueFd& out) {
    out.reset(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!out.valid()) return errno;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // nl_pid stays 0, which lets the kernel pick a unique port for the socket.
    if (::bind(out.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return errno;
    return 0;
}

int sendRequest(int fd, const void* request, std::size_t size) {
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t n = ::sendto(fd, request, size, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
    return n == static_cast<ssize_t>(size) ? 0 : (n < 0 ? errno : EIO);
}

int receiveSome(int fd, std::vector<char>& buffer, ssize_t& got) {
    pollfd p{fd, POLLIN, 0};
    int rc;
    while ((rc = ::poll(&p, 1, kReplyMs)) < 0 && errno == EINTR) {
    }
    if (rc < 0) return errno;
    if (rc == 0) return ETIMEDOUT;
    got = ::recv(fd, buffer.data(), buffer.size(), 0);
    return got < 0 ? errno : 0;
}

// Dumps the IPv4 neighbour table and keeps the first entry for the address.
int findEntry(std::uint32_t address, Entry& entry) {
    UniqueFd fd;
    if (int err = openNetlink(fd)) return err;
    // The kernel reads this as one message: a 16-byte nlmsghdr followed by a 12-byte ndmsg, 28
    // bytes in all.
    struct {
        nlmsghdr header;
        ndmsg body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.ndm_family = AF_INET;
    if (int err = sendRequest(fd.get(), &request, sizeof request)) return err;

    const std::uint32_t wanted = htonl(address);
    std::vector<char> buffer(32 * 1024);
    // A dump may span several receives. NLMSG_DONE marks its end, and only then is it certain that
    // the address has no entry.
    for (;;) {
        ssize_t got = 0;
        if (int err = receiveSome(fd.get(), buffer, got)) return err;
        int len = static_cast<int>(got);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
            if (h->nlmsg_type == NLMSG_DONE) return 0;
            if (h->nlmsg_type == NLMSG_ERROR) {
                const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                // The kernel sends its errno negated. A 0 would be an acknowledgement, which this
                // request did not ask for, hence EIO.
                return e->error ? -e->error : EIO;
            }
            if (h->nlmsg_type != RTM_NEWNEIGH || entry.found) continue;
            const auto* nd = static_cast<const ndmsg*>(NLMSG_DATA(h));
            if (nd->ndm_family != AF_INET) continue;
            // What follows the two headers is attributes: a 60-byte message leaves 60 - 28 = 32
            // bytes of them.
            int attrLen = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *nd));
            for (auto* a = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(const_cast<ndmsg*>(nd)) +
                                                     NLMSG_ALIGN(sizeof *nd));
                 RTA_OK(a, attrLen); a = RTA_NEXT(a, attrLen)) {
                if (a->rta_type != NDA_DST || RTA_PAYLOAD(a) != 4) continue;
                std::uint32_t dst = 0;
                std::memcpy(&dst, RTA_DATA(a), 4);
                // Both values are in network byte order. An entry for another address needs no
                // look at its other attributes.
                if (dst != wanted) break;
                entry.found = true;
                entry.interfaceIndex = nd->ndm_ifindex;
                entry.state = nd->ndm_state;
                break;
            }
        }
    }
}

} // namespace

int queryNeighbour(std::uint32_t address, NeighbourState& state) {
    Entry entry;
    if (int err = findEntry(address, entry)) return err;
    // NUD_NONE is 0 and so needs a comparison; the other states are bits, tested in turn. What
    // falls through to the end, such as delay, probe and permanent, counts as Reachable.
    if (!entry.found || entry.state == NUD_NONE) state = NeighbourState::Missing;
    else if (entry.state & NUD_INCOMPLETE) state = NeighbourState::Resolving;
    else if (entry.state & NUD_FAILED) state = NeighbourState::Failed;
    else if (entry.state & NUD_STALE) state = NeighbourState::Stale;
    else state = NeighbourState::Reachable;
    return 0;
}

int deleteNeighbour(std::uint32_t address) {
    Entry entry;
    if (int err = findEntry(address, entry)) return err;
    if (!entry.found) return ENOENT;

    UniqueFd fd;
    if (int err = openNetlink(fd)) return err;
    struct {
        nlmsghdr header;
        ndmsg body;
        rtattr dstHeader;
        std::uint32_t dst;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_DELNEIGH;
    // NLM_F_ACK makes the kernel answer a success too; without it a success would be silent and
    // receiveSome() would time out.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    request.header.nlmsg_seq = 2;
    request.body.ndm_family = AF_INET;
    // Entries are kept per interface, so the address alone does not identify one.
    request.body.ndm_ifindex = entry.interfaceIndex;
    request.dstHeader.rta_len = RTA_LENGTH(4);
    request.dstHeader.rta_type = NDA_DST;
    request.dst = htonl(address);
    if (int err = sendRequest(fd.get(), &request, sizeof request)) return err;

    std::vector<char> buffer(4096);
    ssize_t got = 0;
    if (int err = receiveSome(fd.get(), buffer, got)) return err;
    int len = static_cast<int>(got);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
        // An acknowledgement is an NLMSG_ERROR whose error is 0, which returns 0; a refusal with
        // -EPERM returns EPERM.
        if (h->nlmsg_type == NLMSG_ERROR) return -static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
    }
    return EIO;
}

} // namespace platform::net
