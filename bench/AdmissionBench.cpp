// A trusted client beside a connect flood: the sharing server's TCP front and dispatcher on
// 127.0.0.1 (in this process, with a home of its own and no display, so strangers are denied),
// flooded by processes that make non-blocking connects from many loopback addresses
// (127.1.x.y) and send nothing, while a trusted client connects, shakes hands and makes one
// request every half second. Prints the flood's connects per second and, for each of the
// trusted client's tries, how long its connect, handshake and request took.
//
//   DuvaAdmissionBench [SECONDS [PROCESSES [ADDRESSES]]]     (default 10 2 500)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/fs/Tree.h"
#include "platform/text/Utf.h"
#include "server/core/ConfigMgr.h"
#include "server/core/NetworkHandler.h"
#include "server/core/ServerSideSocket.h"
#include "wire/DataPacker.h"
#include "wire/Package.h"
#include "wire/PackageTypes.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Lifts the soft limit to the hard one, which needs no privilege. Each flooder holds up to 4000
// sockets, and the main process holds the server's ends of the connections. If a call fails, the
// old limit stays in force.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// One flooding process: connects without waiting from its share of the addresses until the
// time is up, keeping the latest few thousand sockets open; writes its count of connects.
void flood(int goFd, int countFd, int seconds, std::uint32_t firstAddress, std::uint32_t addresses) {
    raiseDescriptorLimit();
    std::uint16_t port = 0;
    // The fork comes before the server exists, so the port arrives through this pipe. The blocking
    // read is also the start signal: no flooder connects until main writes.
    if (::read(goFd, &port, sizeof port) != static_cast<ssize_t>(sizeof port)) ::_exit(1);
    // Counted from the port's arrival, not from the fork, so the server's start and the quiet try
    // take nothing off the flood's time.
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::deque<int> open;
    long long connects = 0;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (std::uint32_t n = 0; Clock::now() < end; ++n) {
        // The oldest socket goes first, so the newest 4000 stay open and the process's use of
        // descriptors stays bounded.
        if (open.size() >= 4000) {
            ::close(open.front());
            open.pop_front();
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(firstAddress + n % addresses);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            ::close(fd);
            continue;
        }
        // EINPROGRESS is the usual answer of a non-blocking connect, so the count is of connects
        // begun, not completed.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 || errno == EINPROGRESS) ++connects;
        open.push_back(fd);
    }
    for (int fd : open) ::close(fd);
    // Eight bytes fit in the empty pipe, so this does not wait for main to read. Leaving by _exit
    // skips the exit handlers and stdio buffers inherited from the parent.
    [[maybe_unused]] ssize_t n = ::write(countFd, &connects, sizeof connects);
    ::_exit(0);
}

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection closed by
// the server into a false result instead of a SIGPIPE that would end the benchmark.
bool sendAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// One packet's type, or -1.
int readPacket(int fd) {
    std::uint8_t header[PACKAGE_HEADER_SIZE];
    std::size_t at = 0;
    // TCP keeps no packet borders, so the header and then the payload are each gathered until
    // full. An end of stream, an error or a timeout in either gives -1.
    while (at < sizeof header) {
        const ssize_t n = ::recv(fd, header + at, sizeof header - at, 0);
        if (n <= 0) return -1;
        at += static_cast<std::size_t>(n);
    }
    const _PACKAGE_HEADER fields = decodePackageHeader(header);
    std::vector<std::uint8_t> payload(fields.length);
    at = 0;
    while (at < payload.size()) {
        const ssize_t n = ::recv(fd, payload.data() + at, payload.size() - at, 0);
        if (n <= 0) return -1;
        at += static_cast<std::size_t>(n);
    }
    // A handshake reply counts only if its first payload byte is 1. A refusal or an empty reply
    // becomes -1, which the caller treats like a lost connection.
    return fields.type == PKG_HANDSHAKE_REPLY && (payload.empty() || payload[0] != 1) ? -1 : fields.type;
}

// Times of steps not reached stay 0, and served turns true only after all three steps.
struct Try {
    bool served = false;
    double connectMs = 0, handshakeMs = 0, requestMs = 0;
};

// The trusted client: connect, handshake, the restore root; each step waits 20 s at most.
Try trustedClient(std::uint16_t port, const GUID& guid) {
    Try t;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto step = Clock::now();
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return t;
    }
    t.connectMs = msSince(step);
    // These names and the GUID must equal those of the trusted entry that main saves; change them
    // together.
    CDataPacker hello;
    hello.packString(u"BENCH");
    hello.packString(u"bench");
    hello.packGuid(guid);
    step = Clock::now();
    if (!sendAll(fd, encodePackage(PKG_HANDSHAKE_REQUEST, hello.data(), static_cast<std::uint32_t>(hello.length()))) ||
        readPacket(fd) != PKG_HANDSHAKE_REPLY) {
        ::close(fd);
        return t;
    }
    t.handshakeMs = msSince(step);
    step = Clock::now();
    if (!sendAll(fd, encodePackage(PKG_GET_RESTORE_ROOT_REQUEST, nullptr, 0)) || readPacket(fd) != PKG_GET_RESTORE_ROOT_REPLY) {
        ::close(fd);
        return t;
    }
    t.requestMs = msSince(step);
    t.served = true;
    ::close(fd);
    return t;
}

} // namespace

// The order matters: fork the flooders, start the server, take one try in the quiet, release the
// flood, sample during it, then collect the counts.
int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int processes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const auto addresses = static_cast<std::uint32_t>(argc > 3 ? std::max(1, std::atoi(argv[3])) : 500);
    raiseDescriptorLimit();

    // The flooders first, before this process has threads.
    std::vector<int> goFds, countFds;
    std::vector<pid_t> children;
    // Rounded up so that no address is lost: 500 over 2 processes gives 250 each, 500 over 3 gives
    // 167 each, 501 in all.
    const std::uint32_t share = (addresses + static_cast<std::uint32_t>(processes) - 1) / static_cast<std::uint32_t>(processes);
    for (int p = 0; p < processes; ++p) {
        int go[2], count[2];
        if (::pipe(go) != 0 || ::pipe(count) != 0) return 1;
        const pid_t child = ::fork();
        // flood ends in _exit, so a child never goes on with this loop. With shares of 250, the
        // second process starts at 127.1.0.251.
        if (child == 0) flood(go[0], count[1], seconds, 0x7F010001u + static_cast<std::uint32_t>(p) * share, share);
        ::close(go[0]);
        ::close(count[1]);
        goFds.push_back(go[1]);
        countFds.push_back(count[0]);
        children.push_back(child);
    }

    char home[] = "/tmp/duva-admission-bench-XXXXXX";
    // mkdtemp writes the final name into the array. The variables are set before the configuration
    // is saved, so it goes under this folder and not the user's own.
    if (!::mkdtemp(home)) return 1;
    ::setenv("HOME", home, 1);
    ::setenv("XDG_DATA_HOME", (std::string(home) + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
    GUID trusted{};
    trusted.Data1 = 0xBE0C4u;
    trusted.Data3 = 0x4000;
    trusted.Data4[0] = 0x80;
    CConfigMgr config;
    _DUVA_SERVER_CONFIG record;
    record.trustedHosts.push_back(_DUVA_HOST_ITEM{u"127.0.0.1", u"BENCH", u"bench", trusted});
    if (FAILED(config.saveConfig(record))) return 1;
    // The handler and the configuration are passed on by pointer; being declared before the
    // server, they outlive it.
    CNetworkHandler answers(&config);
    ServerSeams seams;
    seams.bindAddress = INADDR_LOOPBACK;
    CServerSideSocket server(seams);
    if (FAILED(server.create(&answers, 0, 0))) return 1;
    const std::uint16_t port = server.port();

    std::printf("flood: %d s, %d processes, %u addresses; a trusted client every 500 ms\n", seconds, processes, addresses);
    // The flooders still wait on their pipes here, so this row is the baseline for the others.
    const Try quiet = trustedClient(port, trusted);
    std::printf("%-10s %12s %12s %12s %12s\n", "at s", "connect ms", "handshake ms", "request ms", "served ms");
    std::printf("%-10s %12.1f %12.1f %12.1f %12.1f\n", "no flood", quiet.connectMs, quiet.handshakeMs, quiet.requestMs,
                quiet.connectMs + quiet.handshakeMs + quiet.requestMs);

    for (int fd : goFds) [[maybe_unused]] ssize_t n = ::write(fd, &port, sizeof port);
    const auto start = Clock::now();
    std::vector<double> served;
    int failed = 0;
    // The first try a moment into the flood, the last before its end.
    ::usleep(250000);
    // With 10 seconds, no try starts at 9500 ms or later; with 1 second, only the try at 250 ms
    // runs.
    while (msSince(start) < seconds * 1000.0 - 500) {
        const double at = msSince(start) / 1000;
        const Try t = trustedClient(port, trusted);
        if (t.served) {
            served.push_back(t.connectMs + t.handshakeMs + t.requestMs);
            std::printf("%-10.2f %12.1f %12.1f %12.1f %12.1f\n", at, t.connectMs, t.handshakeMs, t.requestMs, served.back());
        } else {
            ++failed;
            std::printf("%-10.2f %12s\n", at, "not served");
        }
        std::fflush(stdout);
        // The next multiple of 500 ms from the start. A try that ends at 1230 ms is followed by
        // one at 1500, so slow tries skip marks instead of piling up.
        const double next = (std::floor(msSince(start) / 500) + 1) * 500;
        while (msSince(start) < next) ::usleep(10000);
    }
    long long connects = 0;
    for (std::size_t p = 0; p < children.size(); ++p) {
        long long n = 0;
        // Waits for the child's total. Main closed its own copy of the write end, so a child that
        // ends without writing gives 0 bytes here and adds nothing.
        if (::read(countFds[p], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) connects += n;
        ::waitpid(children[p], nullptr, 0);
    }
    const double floodSeconds = msSince(start) / 1000;
    std::sort(served.begin(), served.end());
    std::printf("flood: %lld connects, %.0f per second\n", connects, connects / floodSeconds);
    // The list is sorted, so the last entry is the slowest. For an even number the median is the
    // upper of the middle two: of 18, index 9.
    if (!served.empty())
        std::printf("trusted client: %zu served, %d not served; served in %.1f ms at the median, %.1f ms at most\n",
                    served.size(), failed, served[served.size() / 2], served.back());
    else
        std::printf("trusted client: none of %d tries served\n", failed);
    // The server stops before its home is deleted. The exit code tells of that deletion, not of
    // unserved tries.
    server.destroy();
    return SUCCEEDED(platform::fs::deleteTree(platform::fromUtf8(home))) ? 0 : 1;
}
