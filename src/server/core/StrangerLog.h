#pragma once
// The log of connections closed before their first packet was in: one line at a time that
// counts them by why they were closed, at most one line per period, so that a flood of
// connections writes a few lines, not one for each. Used by the accept thread alone.
#include <array>
#include <chrono>
#include <cstdint>

class StrangerLog {
public:
    using Clock = std::chrono::steady_clock;

    enum class Kind {
        Expired,      // at its deadline
        Displaced,    // for a newer connection
        PeerFull,     // refused: its address waits with its share already
        SlotsTaken,   // refused: every client slot is taken
        Ended,        // by its peer, or with bytes that are no packet of ours
        Count,
    };

    explicit StrangerLog(std::chrono::milliseconds period = std::chrono::seconds(10)) : period_(period) {}

    // One more, from the peer key `peer` (AdmissionTable::peerOf); a line when one is due.
    void note(Kind kind, std::uint64_t peer, Clock::time_point now);
    // The line of what was noted since the last one, when one is due.
    void flush(Clock::time_point now);

private:
    const std::chrono::milliseconds period_;
    std::array<int, static_cast<std::size_t>(Kind::Count)> counts_{};
    std::uint64_t lastPeer_ = 0;
    bool pending_ = false;
    Clock::time_point nextLine_{};
};
