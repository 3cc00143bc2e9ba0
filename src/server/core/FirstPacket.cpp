/*
 * Assembles one packet over as many readFrom() calls as its bytes need, header first and payload
 * after. Progress stays in the object, so after More the caller calls again once the socket has
 * data; take() moves the packet out after Whole.
 */
#include "server/core/FirstPacket.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>

#include "wire/PackageTypes.h"

namespace {

// A payload's block grows as its bytes arrive, from this size on.
constexpr std::size_t kFirstBlock = 4096;

// One receive: the count, 0 at the peer's end, -1 when nothing is there, -2 for a failure.
ssize_t receive(int fd, void* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
    }
}

} // namespace

FirstPacket::Step FirstPacket::readFrom(int fd) {
    while (!headerDone_) {
        const ssize_t n = receive(fd, header_ + headerHave_, sizeof header_ - headerHave_);
        if (n == -1) return Step::More;
        if (n <= 0) return Step::Failed;
        headerHave_ += static_cast<std::size_t>(n);
        if (headerHave_ < sizeof header_) continue;
        const _PACKAGE_HEADER fields = decodePackageHeader(header_);
        // The length is checked before any payload memory is reserved. A length of 0 skips the
        // payload loop and is Whole at once.
        if (fields.magic != PACKAGE_MAGIC || fields.length > maxPayload_) return Step::Failed;
        packet_.reserved = fields.reserved;
        packet_.type = fields.type;
        packet_.length = fields.length;
        headerDone_ = true;
    }
    std::vector<std::uint8_t>& payload = packet_.payload;
    while (payload.size() < packet_.length) {
        // Memory follows the bytes received, not the announced length: for 10000 bytes the
        // requested capacity goes 4096, 8192, 10000.
        const std::size_t have = payload.size();
        if (have == payload.capacity())
            payload.reserve(std::min<std::size_t>(packet_.length, std::max(have * 2, kFirstBlock)));
        payload.resize(std::min<std::size_t>(payload.capacity(), packet_.length));
        const ssize_t n = receive(fd, payload.data() + have, payload.size() - have);
        // Cut back to the bytes that really came (none for -1 or -2), because size() is where the
        // next receive continues.
        payload.resize(have + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n == -1) return Step::More;
        if (n <= 0) return Step::Failed;
    }
    return Step::Whole;
}

_PACKAGE FirstPacket::take() { return std::move(packet_); }
