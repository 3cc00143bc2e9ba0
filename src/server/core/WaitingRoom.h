#pragma once
// The connections that have not sent their first packet yet, held by the accept thread alone:
// each is a descriptor in that thread's poller and the bytes of its first packet so far, with no
// thread, data access object or log line of its own. One whose packet is whole waits here,
// polled no more, until it is handed to a worker of its own.
#include <cstdint>
#include <map>

#include "platform/handle/UniqueFd.h"
#include "platform/net/Socket.h"
#include "server/core/FirstPacket.h"
#include "server/core/PackageHandlerInterface.h"

class WaitingRoom {
public:
    // Over the poller `epollFd`, whose tag for a connection is its id; payloads above
    // `maxPayload` end their connection.
    WaitingRoom(int epollFd, std::uint32_t maxPayload) : epollFd_(epollFd), maxPayload_(maxPayload) {}
    ~WaitingRoom();
    WaitingRoom(const WaitingRoom&) = delete;
    WaitingRoom& operator=(const WaitingRoom&) = delete;

    // Holds a new connection; false when it cannot be polled (it is closed then).
    bool add(ConnectionId id, platform::UniqueFd fd, const platform::net::SocketAddress& peer);
    // Reads what arrived for the connection. Failed: it is closed and gone.
    FirstPacket::Step read(ConnectionId id);
    // Closes a connection held here; false when there is none of that id.
    bool close(ConnectionId id);
    // The address of a connection held here (none for an id that is not).
    platform::net::SocketAddress peerOf(ConnectionId id) const;
    // The oldest connection whose first packet is whole; false when there is none.
    bool nextWhole(ConnectionId& id) const;

    struct Whole {
        platform::UniqueFd fd;
        platform::net::SocketAddress peer;
        _PACKAGE packet;
    };
    // A connection whose first packet is whole leaves the room.
    Whole take(ConnectionId id);

    std::size_t size() const { return held_.size(); }

private:
    struct Held {
        platform::UniqueFd fd;
        platform::net::SocketAddress peer;
        FirstPacket packet;
        bool whole = false;
    };
    void forget(std::map<ConnectionId, Held>::iterator it);

    const int epollFd_;
    const std::uint32_t maxPayload_;
    std::map<ConnectionId, Held> held_;
};
