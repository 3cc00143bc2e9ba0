#pragma once
// What the sharing server's network front is built with; the defaults are production's.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "net/LivenessProbe.h"
#include "server/core/AdmissionTable.h"

struct ServerSeams {
    // The local address the TCP and UDP sockets bind to (host byte order): any address.
    std::uint32_t bindAddress = 0;
    // The check of a silent peer in every empty second of a wait (the process's own when null).
    ILivenessProbe* probe = nullptr;
    // Client slots, the caps of connections not through a handshake yet and their deadline.
    AdmissionLimits admission;
    // The largest request payload; a longer one ends the connection before anything is kept.
    std::uint32_t maxRequestPayload = 1u << 20;
    // Whether the mail service is installed (CMevro::beOutlookInstalled when empty).
    std::function<bool()> mailInstalled;
    // Starts a connection's worker on a thread of its own; false when it cannot be started
    // (a detached std::thread when empty).
    std::function<bool(std::function<void()>)> startWorker;
};
