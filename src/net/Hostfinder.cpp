/*
 * Sends a broadcast datagram from local addresses, then listens on the same sockets and reports
 * the servers whose replies pass the parser. start() puts this work on a thread that shares one
 * Search object with the finder; stop() sets the flag, signals the wake event and waits for done.
 * The sockets and the list of reported servers are touched by the search thread alone and need no
 * lock, while done is guarded by doneMutex.
 */
#include "net/Hostfinder.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <poll.h>

#include "common/log/DebugLog.h"
#include "platform/net/HostResolver.h"
#include "platform/net/SocketError.h"
#include "platform/net/UdpSocket.h"
#include "platform/net/WakeEvent.h"
#include "platform/text/Utf.h"
#include "wire/PackageTypes.h"
#include "wire/PrintableText.h"

IFoundHostSink::~IFoundHostSink() = default;

namespace {

constexpr std::size_t kMaxSockets = 64;
// One byte more than a reply may carry, so the text always ends inside the buffer.
constexpr std::size_t kReplyBuffer = 1025;
constexpr std::size_t kMaxHostName = 255;

bool isHostNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

} // namespace

// Held by shared_ptr from both the finder and the thread, so this state outlives a finder that had
// to detach its thread.
struct CHostfinder::Search {
    IFoundHostSink* owner = nullptr;
    HostfinderSeams seams;
    std::uint16_t port = 0;
    std::atomic<bool> stopped{false};
    platform::net::WakeEvent wake;
    std::vector<platform::net::UdpSocket> sockets;   // the search thread's own
    std::vector<std::string> reported;                // likewise
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
};

CHostfinder::CHostfinder(IFoundHostSink* owner, HostfinderSeams seams) : owner_(owner), seams_(std::move(seams)) {}

CHostfinder::~CHostfinder() { stop(); }

HRESULT CHostfinder::start(std::uint16_t port) {
    // Zero keeps the stored port: start(0) after start(5000) searches port 5000 again, and a first
    // start(0) uses kInitialPort.
    if (port != 0) port_ = port;
    // Has to come before thread_ is assigned below, since assigning to a std::thread that is still
    // joinable terminates the process.
    stop();
    auto search = std::make_shared<Search>();
    search->owner = owner_;
    search->seams = seams_;
    search->port = port_;
    if (!search->wake.valid()) return LOG_FAILED(u" (CHostfinder::start)", E_FAIL);
    try {
        thread_ = std::thread(&CHostfinder::_discoveryProc, search);
    } catch (const std::system_error&) {
        return LOG_FAILED(u" (CHostfinder::start)", E_FAIL);
    }
    // Set only once the thread runs, so stop() can take a non-null search_ to mean that thread_ is
    // joinable.
    search_ = std::move(search);
    return S_OK;
}

HRESULT CHostfinder::stop() {
    if (!search_) return S_OK;
    // The flag is set before the signal: the event ends a poll that has no timeout, and the flag
    // keeps the loop from another round and a reply in hand from being reported.
    search_->stopped = true;
    search_->wake.signal();
    bool ended;
    {
        std::unique_lock<std::mutex> lock(search_->doneMutex);
        ended = search_->doneChanged.wait_for(lock, std::chrono::milliseconds(kStopWaitMs),
                                              [&] { return search_->done; });
    }
    if (ended) {
        thread_.join();
    } else {
        // The thread holds its own state; it ends when its owner's call returns.
        LOG_FAILED(u" (CHostfinder::stop)", hresultFromWin32(win32::ERROR_TIMEOUT));
        thread_.detach();
    }
    search_.reset();
    return S_OK;
}

HRESULT CHostfinder::getLocalHostIP(const HostfinderSeams& seams, std::vector<std::uint32_t>& addresses,
                                    std::vector<std::string>& texts) {
    std::vector<platform::net::LocalAddress> all;
    int err = seams.addresses ? seams.addresses(all) : platform::net::listLocalAddresses(all);
    if (err != 0) {
        LOG_INF(u" (CHostfinder::getLocalHostIP)", u"getifaddrs failed! the error code is %d!",
                static_cast<int>(platform::net::win32FromSocketErrno(err)));
        return E_FAIL;
    }
    for (const auto& a : all) {
        // Addresses given by the seam are taken as they come, even loopback ones; the filter
        // applies to the system's list.
        if (!seams.addresses && (!a.up || a.loopback || !a.canBroadcast)) continue;
        addresses.push_back(a.address);
        texts.push_back(platform::net::dottedText(a.address));
    }
    return addresses.empty() ? E_FAIL : S_OK;
}

int CHostfinder::_isServerTag(std::string_view text) { return text == SERVER_ID_TAG ? 0 : 1; }

// Replaces the reply with what follows the first '+', or leaves it untouched on failure. With an
// identity X, "X+pc-1" becomes "pc-1", while "X+pc+1" fails because '+' is no host name byte.
HRESULT CHostfinder::_parseReply(std::string& reply) {
    const std::size_t plus = reply.find('+');
    if (plus == std::string::npos || _isServerTag(std::string_view(reply).substr(0, plus)) != 0) return E_FAIL;
    std::string name = reply.substr(plus + 1);
    if (name.size() > kMaxHostName) return E_FAIL;
    for (char c : name)
        if (!isHostNameByte(c)) return E_FAIL;
    reply = std::move(name);
    return S_OK;
}

// Goes by address, not by name: two servers with the same name are both reported, and one that
// answers on two sockets from the same address is reported once.
HRESULT CHostfinder::_addFoundServer(Search& search, const std::string& ip) {
    for (const std::string& known : search.reported)
        if (known == ip) return E_FAIL;
    search.reported.push_back(ip);
    return S_OK;
}

void CHostfinder::_discoveryProc(std::shared_ptr<Search> search) {
    std::vector<std::uint32_t> addresses;
    std::vector<std::string> texts;
    if (SUCCEEDED(getLocalHostIP(search->seams, addresses, texts))) {
        for (std::uint32_t address : addresses) {
            if (search->sockets.size() >= kMaxSockets) break;
            platform::net::UdpSocket udp;
            // Port 0 lets the system choose a free port; the server's answer comes back to it, so
            // the socket that sent also receives.
            if (udp.open() != 0 || udp.enableBroadcast() != 0 || udp.bind(address, 0) != 0) break;
            ssize_t sent = udp.sendTo(DISCOVERY_DATAGRAM, std::char_traits<char>::length(DISCOVERY_DATAGRAM),
                                      search->seams.destination, search->port);
            if (sent < 0) break;
            search->sockets.push_back(std::move(udp));
        }
    }

    char buffer[kReplyBuffer];
    while (!search->stopped && !search->sockets.empty()) {
        std::vector<pollfd> fds;
        for (const auto& s : search->sockets) fds.push_back({s.fd(), POLLIN, 0});
        // The wake event goes last, so that fds[i] belongs to sockets[i] and fds.back() is the
        // event.
        fds.push_back({search->wake.fd(), POLLIN, 0});
        int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0 && errno == EINTR) continue;
        // The event is looked at before the sockets, so replies that arrive together with a stop
        // are dropped.
        if (n <= 0 || (fds.back().revents & POLLIN)) break;
        // Runs from the back because an erase shifts only the sockets already visited; the indexes
        // still to come keep matching fds.
        for (std::size_t i = search->sockets.size(); i-- > 0;) {
            if (!fds[i].revents) continue;
            platform::net::SocketAddress from;
            ssize_t got = search->sockets[i].receiveFrom(buffer, kReplyBuffer - 1, from);
            if (got == -EAGAIN) continue;
            if (got <= 0) {
                search->sockets.erase(search->sockets.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            std::string text(buffer, static_cast<std::size_t>(got));
            const std::string ip = platform::net::dottedText(from.address);
            std::printf("from %s: %s\n", ip.c_str(), printableText(text).c_str());
            std::fflush(stdout);
            // Parsing comes first, so a malformed reply does not use up its address's single
            // report; from here text holds only the host name.
            if (SUCCEEDED(_parseReply(text)) && SUCCEEDED(_addFoundServer(*search, ip)) && !search->stopped &&
                search->owner)
                search->owner->addFoundHost(platform::fromUtf8(ip), platform::fromUtf8(text));
        }
    }
    // The sockets are closed before done is announced, so they are gone by the time stop() sees
    // it.
    search->sockets.clear();
    std::lock_guard<std::mutex> lock(search->doneMutex);
    search->done = true;
    search->doneChanged.notify_all();
}
