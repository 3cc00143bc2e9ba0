#pragma once
// The discovery responder: a thread that answers every datagram on the server's UDP port with
// the server identity, "+" and this PC's host name, sent back to the sender's own port. A sender
// that cannot be answered is logged and passed over: nothing a datagram does ends the responder.
//
// The port is bound without address reuse, so a port that another program holds is seen: the
// responder ends with 0x80072740 in its run, and the server's start tells the user. The thread
// waits on its socket and on a wake event; stop() signals the event and waits up to 5 seconds,
// then logs and leaves a thread that does not end to end by itself (its state is its own): no
// thread is killed and no socket closed under it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/error/HResult.h"
#include "platform/net/WakeEvent.h"
#include "platform/sync/ManualResetEvent.h"
#include "wire/PackageTypes.h"

// One run of the responder, shared by its thread and whoever started it.
struct ResponderRun {
    std::uint16_t port = DEFAULT_SERVER_PORT;
    std::uint32_t bindAddress = 0;
    platform::net::WakeEvent wake;
    platform::sync::ManualResetEvent ready;   // bound (or ended before)
    platform::sync::ManualResetEvent ended;
    std::atomic<HRESULT> result{S_OK};
};

// The discovery part of the server's UI manager.
struct DiscoveryState {
    std::uint16_t port = DEFAULT_SERVER_PORT;
    std::uint32_t bindAddress = 0;   // any address
    std::shared_ptr<ResponderRun> run;   // null while no responder was started
    std::thread thread;
};

class CBroadcastSvr {
public:
    static constexpr int kStopWaitMs = 5000;
    // A datagram is read into this many bytes less one, so the text always ends inside it.
    static constexpr std::size_t kBufferSize = 1025;

    // Stops a responder that runs, then starts one for the state's port. E_FAIL when its thread
    // cannot start.
    static HRESULT start(DiscoveryState* state);
    // The responder's thread; its result is also kept in the run.
    static HRESULT BCServerProc(std::shared_ptr<ResponderRun> run);
    static HRESULT stop(DiscoveryState* state);
};
