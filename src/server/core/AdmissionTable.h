#pragma once
// Admission before trust: which connections the server holds, by what each has shown so far.
//
// A connection is unaccepted until a handshake of it is accepted. Until its first packet is in
// whole it is waiting: it has one deadline in all, counted from its accept (a byte that arrives
// moves nothing), and waiting connections have a small cap of their own, in all and per peer
// address. A newcomer beyond either cap takes the place of the oldest waiting connection of its
// own address (when that address is at its cap) or else of the address that holds the most
// waiting ones, so that nobody who does not finish a packet keeps anybody else out. Once its
// first packet is in, its handler runs without a deadline (a handshake may wait for the user's
// answer to a connection request) and the connection ends accepted or closed. Accepted
// connections take the slots of clients, and only they do; they stay as long as their peer is
// alive. While every client slot is taken a newcomer is closed at once.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/net/Socket.h"
#include "server/core/PackageHandlerInterface.h"

struct AdmissionLimits {
    // Accepted clients served at once.
    std::size_t accepted = 32;
    // Connections that have not sent their first packet yet, in all and from one peer address.
    std::size_t waiting = 16;
    std::size_t waitingPerPeer = 4;
    // From accept to the first packet in whole.
    std::chrono::milliseconds deadline{5000};
};

class AdmissionTable {
public:
    using Clock = std::chrono::steady_clock;

    explicit AdmissionTable(AdmissionLimits limits = {});

    // A new connection. False when it may not stay (every client slot is taken); the caller
    // closes it. A waiting connection whose place it takes is aborted here.
    bool admit(ConnectionId id, std::shared_ptr<platform::net::ISocket> socket);
    // The connection's first packet is in whole: its deadline no longer runs.
    void packetIn(ConnectionId id);
    // A handshake of the connection was accepted: it takes a client slot (true) unless none is
    // free, or it was closed meanwhile (false). A connection accepted before keeps its slot.
    bool accept(ConnectionId id);
    // The connection ended.
    void release(ConnectionId id);
    // Aborts the waiting connections whose deadline is `now` or earlier; the time until the
    // next deadline (Clock::duration::max() when none runs).
    Clock::duration expire(Clock::time_point now);

    std::size_t acceptedCount() const;
    std::size_t waitingCount() const;

private:
    enum class Phase { Waiting, Handling, Accepted };
    struct Entry {
        std::shared_ptr<platform::net::ISocket> socket;
        std::uint64_t peer = 0;
        Phase phase = Phase::Waiting;
        Clock::time_point deadline;
    };
    // The waiting connection to close for a newcomer from `peer`; end() when none need go.
    std::map<ConnectionId, Entry>::iterator placeFor(std::uint64_t peer);
    std::size_t count(Phase phase) const;

    const AdmissionLimits limits_;
    mutable std::mutex mutex_;
    // By id, which grows with each accept: oldest first.
    std::map<ConnectionId, Entry> entries_;
};
