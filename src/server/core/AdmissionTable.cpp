#include "server/core/AdmissionTable.h"

#include <algorithm>

#include "common/log/DebugLog.h"
#include "platform/net/HostResolver.h"

namespace {

// Peers that are no IPv4 peer (one end of a socket pair) share one key beyond every address.
constexpr std::uint64_t kLocalPeer = 1ull << 32;

std::uint64_t peerKey(const platform::net::ISocket& socket) {
    platform::net::SocketAddress peer;
    if (socket.peerAddress(peer) != 0 || !peer.ipv4) return kLocalPeer;
    return peer.address;
}

std::string peerText(std::uint64_t peer) {
    return peer == kLocalPeer ? std::string("this PC") : platform::net::dottedText(static_cast<std::uint32_t>(peer));
}

} // namespace

AdmissionTable::AdmissionTable(AdmissionLimits limits) : limits_(limits) {}

std::size_t AdmissionTable::count(Phase phase) const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.second.phase == phase; }));
}

std::map<ConnectionId, AdmissionTable::Entry>::iterator AdmissionTable::placeFor(std::uint64_t peer) {
    std::map<std::uint64_t, std::size_t> perPeer;
    std::size_t waiting = 0;
    for (const auto& [id, e] : entries_) {
        if (e.phase != Phase::Waiting) continue;
        ++perPeer[e.peer];
        ++waiting;
    }
    std::uint64_t from = peer;
    if (perPeer[peer] >= limits_.waitingPerPeer) {
        from = peer;
    } else if (waiting >= limits_.waiting) {
        // The address that holds the most; of equals, the one whose connection is oldest.
        std::size_t most = 0;
        for (const auto& [id, e] : entries_) {
            if (e.phase != Phase::Waiting || perPeer[e.peer] <= most) continue;
            most = perPeer[e.peer];
            from = e.peer;
        }
    } else {
        return entries_.end();
    }
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const auto& e) { return e.second.phase == Phase::Waiting && e.second.peer == from; });
}

bool AdmissionTable::admit(ConnectionId id, std::shared_ptr<platform::net::ISocket> socket) {
    constexpr const char16_t* kMethod = u" (AdmissionTable::admit)";
    const std::uint64_t peer = peerKey(*socket);
    std::lock_guard<std::mutex> hold(mutex_);
    if (count(Phase::Accepted) >= limits_.accepted) {
        LOG_ERR(kMethod, u"Connection refused: %d clients are served already", static_cast<int>(limits_.accepted));
        return false;
    }
    auto place = placeFor(peer);
    if (place != entries_.end()) {
        LOG_INF(kMethod, u"A connection from %s that sent no handshake closed for a newer one",
                peerText(place->second.peer));
        place->second.socket->abort();
        entries_.erase(place);
    }
    entries_[id] = Entry{std::move(socket), peer, Phase::Waiting, Clock::now() + limits_.deadline};
    return true;
}

void AdmissionTable::packetIn(ConnectionId id) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = entries_.find(id);
    if (it != entries_.end() && it->second.phase == Phase::Waiting) it->second.phase = Phase::Handling;
}

bool AdmissionTable::accept(ConnectionId id) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    if (it->second.phase == Phase::Accepted) return true;
    if (count(Phase::Accepted) >= limits_.accepted) {
        LOG_ERR(u" (AdmissionTable::accept)", u"Handshake refused: %d clients are served already",
                static_cast<int>(limits_.accepted));
        return false;
    }
    it->second.phase = Phase::Accepted;
    return true;
}

void AdmissionTable::release(ConnectionId id) {
    std::lock_guard<std::mutex> hold(mutex_);
    entries_.erase(id);
}

AdmissionTable::Clock::duration AdmissionTable::expire(Clock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex_);
    Clock::duration next = Clock::duration::max();
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& e = it->second;
        if (e.phase != Phase::Waiting) {
            ++it;
        } else if (e.deadline <= now) {
            LOG_INF(u" (AdmissionTable::expire)", u"A connection from %s closed: no handshake within %d ms",
                    peerText(e.peer), static_cast<int>(limits_.deadline.count()));
            e.socket->abort();
            it = entries_.erase(it);
        } else {
            next = std::min(next, e.deadline - now);
            ++it;
        }
    }
    return next;
}

std::size_t AdmissionTable::acceptedCount() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return count(Phase::Accepted);
}

std::size_t AdmissionTable::waitingCount() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return count(Phase::Waiting);
}
