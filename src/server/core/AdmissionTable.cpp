/*
 * Holds one map of connections, each in one phase, and counts a phase by scanning the map, so
 * there is no separate counter to keep in step. admit() adds a waiting entry, packetIn() moves it
 * on to handling and accept() to accepted; release(), expire() or a newcomer's displacement
 * removes it. One mutex guards the map: the private counting and choosing helpers expect it held,
 * while roomMade() must run without it. The table closes no socket itself.
 */
#include "server/core/AdmissionTable.h"

#include <algorithm>

#include "common/log/DebugLog.h"
#include "platform/net/HostResolver.h"

namespace {

// 2^32 is one above the highest 32-bit address, 0xFFFFFFFF, so it cannot collide with an IPv4
// peer.
constexpr std::uint64_t kLocalPeer = 1ull << 32;

} // namespace

std::uint64_t AdmissionTable::peerOf(const platform::net::SocketAddress& peer) {
    return peer.ipv4 ? peer.address : kLocalPeer;
}

// A socket whose peer address cannot be read gets the local key too, and shares that key's
// allowance of waiting connections.
std::uint64_t AdmissionTable::peerOf(const platform::net::ISocket& socket) {
    platform::net::SocketAddress peer;
    return socket.peerAddress(peer) == 0 ? peerOf(peer) : kLocalPeer;
}

std::string AdmissionTable::peerText(std::uint64_t peer) {
    return peer == kLocalPeer ? std::string("this PC") : platform::net::dottedText(static_cast<std::uint32_t>(peer));
}

AdmissionTable::AdmissionTable(AdmissionLimits limits) : limits_(limits) {}

std::size_t AdmissionTable::count(Phase phase) const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.second.phase == phase; }));
}

std::size_t AdmissionTable::waitingFrom(std::uint64_t peer) const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const auto& e) {
        return e.second.phase == Phase::Waiting && e.second.peer == peer;
    }));
}

std::map<ConnectionId, AdmissionTable::Entry>::iterator AdmissionTable::placeToFree() {
    // The oldest of the address that holds the most; of equals, the one whose oldest is oldest.
    // One whose packet is in goes only when every waiting one's is.
    for (bool packetIn : {false, true}) {
        auto chosen = entries_.end();
        std::size_t most = 0;
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.phase != Phase::Waiting || it->second.packetIn != packetIn) continue;
            const std::size_t held = waitingFrom(it->second.peer);
            // Strictly greater keeps the first one found, and ids ascend, so a tie goes to the
            // address with the oldest candidate. With 1 from A and 2 and 3 from B, 1 is chosen at
            // a count of 1, 2 replaces it at 2, and 3 does not beat that: 2 goes. The count
            // includes the address's waiting connections whose packet is in.
            if (held > most) {
                most = held;
                chosen = it;
            }
        }
        if (chosen != entries_.end()) return chosen;
    }
    return entries_.end();
}

AdmissionTable::Admission AdmissionTable::admit(ConnectionId id, std::uint64_t peer) {
    std::lock_guard<std::mutex> hold(mutex_);
    Admission result;
    if (count(Phase::Accepted) >= limits_.accepted) {
        result.verdict = Verdict::SlotsTaken;
        return result;
    }
    // Tested before the cap in all, so an address at its share is refused instead of pushing out
    // somebody else. By default its fifth waiting connection ends here.
    if (waitingFrom(peer) >= limits_.waitingPerPeer) {
        result.verdict = Verdict::PeerFull;
        return result;
    }
    if (count(Phase::Waiting) >= limits_.waiting) {
        auto place = placeToFree();
        if (place != entries_.end()) {
            result.displaced = place->first;
            entries_.erase(place);
        }
    }
    entries_[id] = Entry{peer, Phase::Waiting, false, Clock::now() + limits_.deadline, GUID{}};
    return result;
}

bool AdmissionTable::packetIn(ConnectionId id) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    // Handled and accepted connections have their place already, so their later packets pass
    // without using up another.
    if (it->second.phase != Phase::Waiting) return true;
    if (count(Phase::Handling) >= limits_.handling) {
        // The entry keeps its phase and its deadline; the flag makes placeToFree() prefer others,
        // and a later call for this id tries again.
        it->second.packetIn = true;
        return false;
    }
    it->second.phase = Phase::Handling;
    return true;
}

bool AdmissionTable::accept(ConnectionId id, const GUID& identity) {
    constexpr const char16_t* kMethod = u" (AdmissionTable::accept)";
    bool wasHandled = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = entries_.find(id);
        if (it == entries_.end()) return false;
        const auto sameIdentity = [&](const auto& e) {
            return e.first != id && e.second.phase == Phase::Accepted && e.second.identity == identity;
        };
        // Repeating a handshake under the same identity changes nothing. Under another identity an
        // accepted connection skips the slot check, since it holds a slot, but must fit the new
        // identity's share; if it does not, it stays accepted under the old one.
        if (it->second.phase == Phase::Accepted && it->second.identity == identity) return true;
        if (it->second.phase != Phase::Accepted && count(Phase::Accepted) >= limits_.accepted) {
            LOG_ERR(kMethod, u"Handshake refused: %d clients are served already", static_cast<int>(limits_.accepted));
            return false;
        }
        // The connection itself is not counted: by default seven others let it in as the eighth,
        // and eight others refuse it.
        if (static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), sameIdentity)) >= limits_.perIdentity) {
            LOG_ERR(kMethod, u"Handshake refused: its client holds %d connections already",
                    static_cast<int>(limits_.perIdentity));
            return false;
        }
        wasHandled = it->second.phase == Phase::Handling;
        it->second.phase = Phase::Accepted;
        it->second.identity = identity;
    }
    // Called after the lock is gone, so that the callback may call packetIn() on this table; the
    // mutex is not recursive and would deadlock.
    if (wasHandled) roomMade();
    return true;
}

void AdmissionTable::release(ConnectionId id) {
    bool wasHandled = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = entries_.find(id);
        if (it == entries_.end()) return;
        // Read before the entry is erased. A waiting or accepted connection that ends frees no
        // handling place, so it reports no room.
        wasHandled = it->second.phase == Phase::Handling;
        entries_.erase(it);
    }
    if (wasHandled) roomMade();
}

void AdmissionTable::roomMade() {
    // onRoom_ is read without the lock, so it has to be set before other threads use the table.
    if (onRoom_) onRoom_();
}

// Expired ids are appended and the vector is not cleared first. With one deadline 100 ms past and
// another 400 ms ahead, the first id goes into `expired` and 400 ms is returned.
AdmissionTable::Clock::duration AdmissionTable::expire(Clock::time_point now, std::vector<ConnectionId>& expired) {
    std::lock_guard<std::mutex> hold(mutex_);
    Clock::duration next = Clock::duration::max();
    for (auto it = entries_.begin(); it != entries_.end();) {
        const Entry& e = it->second;
        if (e.phase != Phase::Waiting) {
            ++it;
        } else if (e.deadline <= now) {
            expired.push_back(it->first);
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

std::size_t AdmissionTable::handlingCount() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return count(Phase::Handling);
}
