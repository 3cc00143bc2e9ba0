/*
 * Keeps connections by id while their first packet gathers. The poller reports an id, read()
 * advances that packet, and a whole one stays until nextWhole() and take() pass it on. Erasing an
 * entry closes its descriptor unless take() has moved it out.
 */
#include "server/core/WaitingRoom.h"

#include <sys/epoll.h>

WaitingRoom::~WaitingRoom() {
    while (!held_.empty()) forget(held_.begin());
}

bool WaitingRoom::add(ConnectionId id, platform::UniqueFd fd, const platform::net::SocketAddress& peer) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.u64 = id;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd.get(), &ev) != 0) return false;
    held_.emplace(id, Held{std::move(fd), peer, FirstPacket(maxPayload_), false});
    return true;
}

void WaitingRoom::forget(std::map<ConnectionId, Held>::iterator it) {
    // Its descriptor is the connection's only one, so closing it takes it out of the poller.
    held_.erase(it);
}

FirstPacket::Step WaitingRoom::read(ConnectionId id) {
    auto it = held_.find(id);
    // An event can still name a connection closed earlier in the same batch, so an unknown id is
    // no error.
    if (it == held_.end() || it->second.whole) return FirstPacket::Step::More;
    const FirstPacket::Step step = it->second.packet.readFrom(it->second.fd.get());
    if (step == FirstPacket::Step::Failed) {
        forget(it);
    } else if (step == FirstPacket::Step::Whole) {
        ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, it->second.fd.get(), nullptr);
        // Unread bytes would otherwise wake the level-triggered poller again and again.
        it->second.whole = true;
    }
    return step;
}

bool WaitingRoom::close(ConnectionId id) {
    auto it = held_.find(id);
    if (it == held_.end()) return false;
    forget(it);
    return true;
}

platform::net::SocketAddress WaitingRoom::peerOf(ConnectionId id) const {
    auto it = held_.find(id);
    return it == held_.end() ? platform::net::SocketAddress{} : it->second.peer;
}

bool WaitingRoom::nextWhole(ConnectionId& id) const {
    // The map runs by rising id, and ids are given out in order of arrival.
    for (const auto& [key, held] : held_) {
        if (!held.whole) continue;
        id = key;
        return true;
    }
    return false;
}

// The id must be one that nextWhole() gave.
WaitingRoom::Whole WaitingRoom::take(ConnectionId id) {
    auto it = held_.find(id);
    Whole whole{std::move(it->second.fd), it->second.peer, it->second.packet.take()};
    held_.erase(it);
    return whole;
}
