#pragma once
// The server's TCP front: one listening socket on the configured port, one thread that accepts
// connections and holds them until their first packet is in (the waiting room), and a worker
// per connection from then on (CAcceptedSocket) that hands its packets to the dispatcher
// (CPackageHandler), which this object owns.
//
// Who is held, and how long, is the dispatcher's admission table (AdmissionTable.h): the accept
// thread asks it about each newcomer, closes the waiting connections it refuses, displaces or
// finds past their deadline, hands a connection whose first packet is whole to a worker once
// the table has room for it, and logs the connections it closed before their first packet at
// a limited rate. The same thread watches the connections whose handshake waits for the user's
// answer (QuestionWatch.h).
// destroy() stops accepting, then has the dispatcher end every connection and waits for every
// worker, so nothing of the server runs once it returns.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/error/HResult.h"
#include "platform/handle/UniqueFd.h"
#include "platform/net/TcpListener.h"
#include "platform/net/WakeEvent.h"
#include "server/core/NCallBack.h"
#include "server/core/PackageHandler.h"
#include "server/core/QuestionWatch.h"
#include "server/core/ServerSeams.h"
#include "server/core/StrangerLog.h"
#include "server/core/WaitingRoom.h"

class CServerSideSocket {
public:
    explicit CServerSideSocket(ServerSeams seams = {});
    // destroy()
    ~CServerSideSocket();
    CServerSideSocket(const CServerSideSocket&) = delete;
    CServerSideSocket& operator=(const CServerSideSocket&) = delete;

    // Makes the dispatcher when there is none (with the answerer and the mail flag), then
    // listens on the port (0: one the system chooses) and starts accepting. The bind's failure
    // as 0x8007xxxx (0x80072740 for a port that is taken).
    HRESULT create(INCallBack* answerer, std::int32_t withMail, std::uint16_t port);
    HRESULT destroy();

    // The port listened on; 0 while not listening.
    std::uint16_t port() const { return port_.load(); }
    CPackageHandler* packageHandler() { return handler_.get(); }

private:
    using Clock = std::chrono::steady_clock;

    void serverThread();
    // Takes the connections that wait to be accepted, a batch at most.
    void acceptSome();
    void readWaiting(ConnectionId id);
    // Closes a waiting connection that the admission table let go.
    void closeWaiting(ConnectionId id, StrangerLog::Kind why);
    // Hands the connections whose first packet is whole to workers while there is room.
    void handOver();
    void serve(ConnectionId id, WaitingRoom::Whole whole);
    bool startWorker(std::function<void()> work);
    // The listening socket in the poller (true) or out of it for a while (no descriptor left).
    void pollListener(bool on);

    ServerSeams seams_;
    std::unique_ptr<CPackageHandler> handler_;
    platform::net::TcpListener listener_;
    platform::net::WakeEvent wake_;
    platform::UniqueFd poller_;
    std::unique_ptr<QuestionWatch> watch_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint16_t> port_{0};
    std::thread thread_;
    // The accept thread's.
    std::unique_ptr<WaitingRoom> room_;
    StrangerLog strangers_;
    ConnectionId nextId_ = 1;
    Clock::time_point listenAgainAt_{};
    bool listening_ = false;
};
