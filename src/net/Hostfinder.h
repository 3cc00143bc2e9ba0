#pragma once
// Finds sharing servers on the local network: one UDP broadcast datagram from each IPv4
// address of this PC (up, able to broadcast) to the server port, then the answers; each server
// that answers with the server identity, "+" and a host name made of letters, digits, '-', '.'
// and '_' (at most 255 bytes) is reported once per search.
//
// The search runs on a thread of its own, woken by an event when it is stopped; nothing closes
// a socket under it. stop() waits up to 5 seconds for it; a thread that does not end by then
// (its owner's report does not return) is logged and left to end by itself, and reports
// nothing more.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/FoundHostSink.h"
#include "platform/error/HResult.h"
#include "platform/net/LocalAddresses.h"

struct HostfinderSeams {
    // The addresses to send from; the interfaces' IPv4 addresses that are up and can broadcast
    // when empty.
    std::function<int(std::vector<platform::net::LocalAddress>&)> addresses;
    // Where the datagrams go (host byte order).
    std::uint32_t destination = 0xFFFFFFFFu;
};

class CHostfinder {
public:
    static constexpr std::uint16_t kInitialPort = 20060;
    static constexpr int kStopWaitMs = 5000;

    explicit CHostfinder(IFoundHostSink* owner, HostfinderSeams seams = {});
    // Stops a search that still runs.
    ~CHostfinder();
    CHostfinder(const CHostfinder&) = delete;
    CHostfinder& operator=(const CHostfinder&) = delete;

    // A nonzero port replaces the stored one; a running search is stopped first; the servers
    // reported before are forgotten. E_FAIL when the thread cannot start.
    HRESULT start(std::uint16_t port);
    HRESULT stop();

private:
    // The reply's host name after the identity and "+"; E_FAIL for any other text.
    static HRESULT _parseReply(std::string& reply);
    // 0 when the text is exactly the server identity.
    static int _isServerTag(std::string_view text);
    struct Search;
    static void _discoveryProc(std::shared_ptr<Search> search);
    static HRESULT getLocalHostIP(const HostfinderSeams& seams, std::vector<std::uint32_t>& addresses,
                                  std::vector<std::string>& texts);
    static HRESULT _addFoundServer(Search& search, const std::string& ip);

    IFoundHostSink* owner_;
    HostfinderSeams seams_;
    std::uint16_t port_ = kInitialPort;
    std::shared_ptr<Search> search_;
    std::thread thread_;
};
