/*
 * Counts the bytes that pass to and from the inner socket and compares them with the plan's
 * thresholds, so that a fault lands on an exact byte. Each transfer first checks whether its fault
 * is due, then shrinks the request through limit() and counts what the inner socket reports as
 * moved. send() and sendFile() share one count, so a fault can fall inside a file body.
 */
#include "platform/net/FaultSocket.h"

#include <algorithm>
#include <cerrno>

namespace platform::net {

// Stops a transfer right at the fault point: 100 bytes asked with 90 done and failAt 96 give 6, so
// the count reaches 96 and the next call fails.
std::size_t FaultSocket::limit(std::size_t size, std::uint64_t done, std::uint64_t failAt) const {
    std::size_t n = std::min(size, plan_.maxChunk);
    if (failAt > done) n = static_cast<std::size_t>(std::min<std::uint64_t>(n, failAt - done));
    return n;
}

WaitResult FaultSocket::wait(WaitFor what, int timeoutMs, int& error) {
    if (plan_.waitError != 0) {
        error = plan_.waitError;
        return WaitResult::Failed;
    }
    // A receive that is due to fail or end must not wait for bytes that will never matter.
    if (what == WaitFor::Read && received_ >= plan_.failReceiveAfter) {
        error = 0;
        return WaitResult::Ready;
    }
    return inner_->wait(what, timeoutMs, error);
}

ssize_t FaultSocket::send(const void* data, std::size_t size) {
    if (sent_ >= plan_.failSendAfter) return -plan_.sendError;
    ssize_t n = inner_->send(data, limit(size, sent_, plan_.failSendAfter));
    if (n > 0) sent_ += static_cast<std::uint64_t>(n);
    return n;
}

ssize_t FaultSocket::receive(void* data, std::size_t size) {
    if (received_ >= plan_.failReceiveAfter) return plan_.receiveError == 0 ? 0 : -plan_.receiveError;
    ssize_t n = inner_->receive(data, limit(size, received_, plan_.failReceiveAfter));
    if (n > 0) received_ += static_cast<std::uint64_t>(n);
    return n;
}

ssize_t FaultSocket::sendFile(int fileFd, std::uint64_t& offset, std::size_t count) {
    if (sent_ >= plan_.failSendAfter) return -plan_.sendError;
    ssize_t n = inner_->sendFile(fileFd, offset, limit(count, sent_, plan_.failSendAfter));
    if (n > 0) {
        sent_ += static_cast<std::uint64_t>(n);
        sentFromFile_ += static_cast<std::uint64_t>(n);
    }
    return n;
}

} // namespace platform::net
