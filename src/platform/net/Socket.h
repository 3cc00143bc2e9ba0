#pragma once
// A connected stream socket as the wire code uses it. Every wait is bounded by the caller's
// time-out and can be cut short from any thread by abort(), which ends the connection without
// closing the descriptor: whoever owns the socket closes it once nobody uses it any more.
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace platform::net {

// An IPv4 address and port in host byte order. A peer that is no IPv4 peer (one end of a
// socket pair or an in-memory pipe) has `ipv4` false: it is on this PC.
struct SocketAddress {
    bool ipv4 = false;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

enum class WaitFor { Read, Write };

enum class WaitResult {
    Ready,     // the socket can be read (data or the peer's end) or written
    Idle,      // nothing happened within the time-out
    Urgent,    // out-of-band data arrived
    Aborted,   // abort() was called
    Failed,    // the wait itself failed; `error` holds the errno
};

class ISocket {
public:
    virtual ~ISocket();

    virtual WaitResult wait(WaitFor what, int timeoutMs, int& error) = 0;
    // One send of at most `size` bytes that never blocks and never raises SIGPIPE: the count
    // sent, -EAGAIN when the socket cannot take any now, or -errno.
    virtual ssize_t send(const void* data, std::size_t size) = 0;
    // One receive of at most `size` bytes that never blocks: the count, 0 when the peer ended
    // the connection (or it was aborted), -EAGAIN when nothing is there yet, or -errno.
    virtual ssize_t receive(void* data, std::size_t size) = 0;
    // Sends up to `count` bytes of the open file from `offset`, which advances; as send, and
    // 0 when the file ends at `offset`.
    virtual ssize_t sendFile(int fileFd, std::uint64_t& offset, std::size_t count) = 0;
    // Ends the connection and wakes every wait, from any thread. Idempotent.
    virtual void abort() = 0;
    virtual bool aborted() const = 0;
    // 0 or the errno of getpeername.
    virtual int peerAddress(SocketAddress& peer) const = 0;
    // A descriptor that becomes readable once abort() was called (-1 when there is none), for
    // waits of other kinds that must end with the connection's.
    virtual int abortHandle() const = 0;
};

} // namespace platform::net
