#pragma once
// Admission before trust: which connections the server holds, by what each has shown so far.
//
// A connection is unaccepted until a handshake of it is accepted. Until its first packet is in
// whole it is waiting: it has one deadline in all, counted from its accept (a byte that arrives
// moves nothing), and waiting connections have a small cap of their own, in all and per peer
// address. A newcomer from an address that holds its share already is refused at once (it costs
// nothing yet); one beyond the cap in all takes the place of the oldest waiting connection of
// the address that holds the most, so that nobody who does not finish a packet keeps anybody
// else out. Once its first packet is in it is handled, and handled connections have a cap of
// their own too: a connection whose packet is in stays waiting, under its deadline, until there
// is room, and gives its place to a newcomer only when no waiting connection without a whole
// packet is left to give it. A handler runs without a deadline of the table's (a handshake's question to the user
// has its own time) and ends with the connection accepted or closed. Accepted connections take
// the slots of clients, and only they do, at most a few for one client identity, so that no
// client keeps the others out; they stay as long as their peer is alive. While every client slot
// is taken a newcomer is refused at once.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/Guid.h"
#include "platform/net/Socket.h"
#include "server/core/PackageHandlerInterface.h"

struct AdmissionLimits {
    // Accepted clients served at once, and the part of them one client identity may hold.
    std::size_t accepted = 32;
    std::size_t perIdentity = 8;
    // Connections that have not sent their first packet yet, in all and from one peer address.
    std::size_t waiting = 16;
    std::size_t waitingPerPeer = 4;
    // Connections past their first packet and not accepted (a handshake being answered).
    std::size_t handling = 16;
    // From accept to the first packet in whole.
    std::chrono::milliseconds deadline{5000};
    // How long a question to the user about a client stays open unanswered.
    std::chrono::milliseconds question{60000};
};

class AdmissionTable {
public:
    using Clock = std::chrono::steady_clock;

    // The key of a peer address: its IPv4 address, or one key beyond every address for peers
    // that are no IPv4 peer (one end of a socket pair).
    static std::uint64_t peerOf(const platform::net::SocketAddress& peer);
    static std::uint64_t peerOf(const platform::net::ISocket& socket);
    static std::string peerText(std::uint64_t peer);

    enum class Verdict {
        Admitted,
        SlotsTaken,   // every client slot is taken
        PeerFull,     // its address holds its share of waiting connections
    };
    struct Admission {
        Verdict verdict = Verdict::Admitted;
        // A waiting connection whose place the newcomer took: gone from the table, and the
        // caller closes it (0: none).
        ConnectionId displaced = 0;
    };

    explicit AdmissionTable(AdmissionLimits limits = {});

    // A new connection, waiting unless refused (then nothing of it is kept).
    Admission admit(ConnectionId id, std::uint64_t peer);
    // The connection's first packet is in whole: it is handled from now on (true), unless as
    // many are handled already (false: it stays waiting). True for one handled or accepted.
    bool packetIn(ConnectionId id);
    // A handshake of the connection was accepted for the client `identity`: it takes a client
    // slot (true) unless none is free, the identity holds its share of them, or the connection
    // was closed meanwhile (false). A connection accepted before keeps its slot.
    bool accept(ConnectionId id, const GUID& identity);
    // The connection ended.
    void release(ConnectionId id);
    // The waiting connections whose deadline is `now` or earlier leave the table into
    // `expired` (the caller closes them); the time until the next deadline
    // (Clock::duration::max() when none runs).
    Clock::duration expire(Clock::time_point now, std::vector<ConnectionId>& expired);
    // Told, outside the table's lock, when a handled connection leaves that state: room for one
    // whose packet is in.
    void setOnRoom(std::function<void()> room) { onRoom_ = std::move(room); }

    std::size_t acceptedCount() const;
    std::size_t waitingCount() const;
    std::size_t handlingCount() const;
    const AdmissionLimits& limits() const { return limits_; }

private:
    enum class Phase { Waiting, Handling, Accepted };
    struct Entry {
        std::uint64_t peer = 0;
        Phase phase = Phase::Waiting;
        bool packetIn = false;   // waiting for room among the handled ones
        Clock::time_point deadline;
        GUID identity;   // once accepted
    };
    std::size_t count(Phase phase) const;
    std::size_t waitingFrom(std::uint64_t peer) const;
    // The waiting connection that makes room for a newcomer while the waiting cap is reached.
    std::map<ConnectionId, Entry>::iterator placeToFree();
    void roomMade();

    const AdmissionLimits limits_;
    std::function<void()> onRoom_;
    mutable std::mutex mutex_;
    // By id, which grows with each accept: oldest first.
    std::map<ConnectionId, Entry> entries_;
};
