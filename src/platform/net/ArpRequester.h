#pragma once
// ARP requests on one interface over a packet socket (needs CAP_NET_RAW): the question "who has
// this address?" broadcast on that interface's segment, and the wait for the answer.
#include <cstdint>

#include "platform/handle/UniqueFd.h"
#include "platform/net/LocalAddresses.h"

namespace platform::net {

class ArpRequester {
public:
    // Whether this process may send ARP requests and change the neighbour table (CAP_NET_RAW
    // and CAP_NET_ADMIN in effect).
    static bool permitted();

    // Opens the socket on the interface. 0 or the errno (EPERM without the right).
    int open(const LocalAddress& via);
    // Asks once for `target` and waits up to `timeoutMs` for its answer, or until `wakeFd` (-1
    // for none) becomes readable. 0 answered, ETIMEDOUT, ECANCELED when woken, or the errno.
    int ask(std::uint32_t target, int timeoutMs, int wakeFd);

private:
    UniqueFd fd_;
    LocalAddress via_;
    unsigned char mac_[6] = {};
};

} // namespace platform::net
