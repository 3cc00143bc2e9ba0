#pragma once
// The first packet of a connection, read as its bytes come in on a non-blocking descriptor, by
// the one thread that holds every connection still waiting for it. It reads no byte beyond the
// packet (what follows is the connection's worker's), and holds no more of a payload than has
// arrived.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "wire/Package.h"

class FirstPacket {
public:
    enum class Step {
        More,     // nothing more to read now
        Whole,    // take() it
        Failed,   // the peer ended or reset the connection, or sent no packet of ours
    };

    explicit FirstPacket(std::uint32_t maxPayload) : maxPayload_(maxPayload) {}

    // Reads what has arrived on `fd`.
    Step readFrom(int fd);
    _PACKAGE take();

private:
    const std::uint32_t maxPayload_;
    std::uint8_t header_[PACKAGE_HEADER_SIZE] = {};
    std::size_t headerHave_ = 0;
    bool headerDone_ = false;
    _PACKAGE packet_;
};
