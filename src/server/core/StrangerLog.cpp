/*
 * Adds up closed connections by reason and writes the totals as one line when the period allows,
 * then starts counting afresh.
 */
#include "server/core/StrangerLog.h"

#include "common/log/DebugLog.h"
#include "server/core/AdmissionTable.h"

void StrangerLog::note(Kind kind, std::uint64_t peer, Clock::time_point now) {
    ++counts_[static_cast<std::size_t>(kind)];
    lastPeer_ = peer;
    pending_ = true;
    flush(now);
}

void StrangerLog::flush(Clock::time_point now) {
    // With a period of 10 s, a note at 0 s is written at once, and notes at 3 s and 7 s wait for a
    // call at 10 s or later.
    if (!pending_ || now < nextLine_) return;
    auto n = [this](Kind k) { return counts_[static_cast<std::size_t>(k)]; };
    LOG_INF(u" (CServerSideSocket::serverThread)",
            u"Connections closed before their first packet: %d at their deadline, %d for newer ones, %d refused while "
            u"their address had its share waiting, %d refused while every client slot was taken, %d ended by their "
            u"peer; the last from %s",
            n(Kind::Expired), n(Kind::Displaced), n(Kind::PeerFull), n(Kind::SlotsTaken), n(Kind::Ended),
            AdmissionTable::peerText(lastPeer_));
    counts_ = {};
    pending_ = false;
    nextLine_ = now + period_;
}
