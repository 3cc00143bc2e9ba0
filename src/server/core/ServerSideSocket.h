#pragma once
// The server's TCP front: one listening socket on the configured port, one thread that accepts
// connections, and a worker per connection (CAcceptedSocket) that reads packets and hands them
// to the dispatcher (CPackageHandler), which this object owns.
//
// Who is held, and how long, is the dispatcher's admission table (AdmissionTable.h); this thread
// closes the connections whose deadline for a handshake passed.
// destroy() stops accepting, then has the dispatcher end every connection and waits for every
// worker, so nothing of the server runs once it returns.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/error/HResult.h"
#include "platform/net/TcpListener.h"
#include "platform/net/WakeEvent.h"
#include "server/core/NCallBack.h"
#include "server/core/PackageHandler.h"
#include "server/core/ServerSeams.h"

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
    void serverThread();
    // Takes one waiting connection; false when none was there.
    bool acceptOne();
    bool startWorker(std::function<void()> work);

    ServerSeams seams_;
    std::unique_ptr<CPackageHandler> handler_;
    platform::net::TcpListener listener_;
    platform::net::WakeEvent wake_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint16_t> port_{0};
    std::thread thread_;
    ConnectionId nextId_ = 1;   // the accept thread's
};
