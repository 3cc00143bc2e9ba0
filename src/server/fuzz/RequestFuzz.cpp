// The request dispatcher fuzzed as a client would reach it: the input is the byte stream a
// client sends over one connection, served by one real CPackageHandler over a socket pair,
// with every answer drained, over a sandbox of a shared folder beside a folder it must never
// reach (through "..", a link or anything else). Any file-system call into that folder, or any
// change outside the sandbox, aborts (FsFence).
//
// DUVA_FUZZ_SEEDS=<folder> makes the target write its seeds there (a handshake, then each
// request) before it starts; DUVA_FUZZ_SANDBOX names the sandbox (/tmp/duvafuzz-request).
#include <cstdint>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/net/PosixSocket.h"
#include "platform/text/Utf.h"
#include "server/core/AcceptedSocket.h"
#include "server/core/NetworkHandler.h"
#include "server/core/PackageHandler.h"
#include "server/fuzz/FsFence.h"
#include "wire/DataPacker.h"
#include "wire/PackageTypes.h"

namespace {

// The peer of a fuzzed connection is always there.
class AlwaysAlive final : public ILivenessProbe {
public:
    HRESULT verify(const platform::net::SocketAddress&, int) override { return S_OK; }
};

// Fuzzing needs every handshake accepted; this prompt exists only here.
class AcceptingPrompt final : public IConnectPrompt {
public:
    ConnectAnswer ask(const _DUVA_HOST_ITEM&, ConnectQuestion&) override { return ConnectAnswer::Accept; }
    void cancelAll() override {}
};

// State kept from one input to the next. The network handler and the package handler are built
// once in LLVMFuzzerInitialize and are given the addresses of prompt and probe, so a World must
// stay where it is.
struct World {
    std::string root, share, outside;
    CConfigMgr* config = nullptr;
    AcceptingPrompt prompt;
    CNetworkHandler* answers = nullptr;
    AlwaysAlive probe;
    CPackageHandler* handler = nullptr;
    // Counts up across inputs, so that each connection gets an id of its own.
    ConnectionId next = 1;
};

World& world() {
    // Built at the first call, then the same object for both entry points of the fuzzer.
    static World w;
    return w;
}

void writeFile(const std::string& path, const std::string& text) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// The fixtures of the sandbox, put back before each input (earlier inputs may have removed them).
void repair(const World& w) {
    // Some fixtures lie in the forbidden folder, where an armed fence would abort on the first
    // mkdir.
    fsfence::Pause harness;
    // Parents stand before their children, since mkdir makes one level at a time. On a folder that
    // exists the call fails, which changes nothing and is ignored.
    for (const std::string& d : {w.share, w.share + "/sub", w.share + "/sub/empty", w.outside, w.outside + "/dir"})
        ::mkdir(d.c_str(), 0700);
    struct stat st{};
    // Only a missing file is written again; one that is there keeps its contents.
    if (::stat((w.share + "/sub/file.txt").c_str(), &st) != 0) writeFile(w.share + "/sub/file.txt", "inside");
    if (::stat((w.outside + "/secret.txt").c_str(), &st) != 0) writeFile(w.outside + "/secret.txt", "outside");
    ::symlink(w.outside.c_str(), (w.share + "/escape").c_str());
    ::symlink((w.outside + "/secret.txt").c_str(), (w.share + "/sub/leak").c_str());
}

// The length field counts the payload alone, without the header: a payload of 6 bytes goes out as
// a header with the length 6, then the 6 bytes. An empty payload leaves just the header.
std::vector<std::uint8_t> packet(std::uint8_t type, const std::vector<std::uint8_t>& payload) {
    CDataPacker header;
    header.packUInt32(PACKAGE_MAGIC);
    header.packUInt32(0);
    header.packByte(type);
    header.packUInt32(static_cast<std::uint32_t>(payload.size()));
    std::vector<std::uint8_t> bytes = header.bytes();
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// Each seed file is a whole connection, numbered in the order of the list: seed0 holds the put
// request, seed18 the last one. The folder must exist already, as nothing here makes it.
void writeSeeds(const std::string& folder, const World& w) {
    // Each payload gets a fresh packer, so nothing of one request runs on into the next.
    auto pack = [](const std::function<void(CDataPacker&)>& fill) {
        CDataPacker p;
        fill(p);
        return p.bytes();
    };
    GUID guid;
    guid.Data1 = 0x01020304;
    const auto handshake = packet(PKG_HANDSHAKE_REQUEST, pack([&](CDataPacker& p) {
                                      p.packString(u"PC1");
                                      p.packString(u"ann");
                                      p.packGuid(guid);
                                  }));
    const std::u16string file = platform::fromUtf8(w.share + "/sub/file.txt");
    const std::u16string sub = platform::fromUtf8(w.share + "/sub");
    // The name is what follows the last slash, so a path ending in /sub/made gives made for both
    // name and relativePath. The calls below pass kind 0 for files and 1 for folders.
    auto item = [&](const std::u16string& path, std::int32_t kind) {
        _DUVA_SYNC_ITEM i;
        i.kind = kind;
        i.fullPath = path;
        i.name = path.substr(path.rfind(u'/') + 1);
        i.relativePath = i.name;
        return i;
    };
    // The put and get requests carry their path as bare UTF-16 units, low byte first, closed by a
    // zero unit: the letter a (0x0061) becomes 61 00.
    auto wide = [](const std::u16string& path) {
        std::vector<std::uint8_t> b;
        for (char16_t c : path) b.insert(b.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)});
        b.insert(b.end(), {0, 0});
        return b;
    };
    // A new request belongs at the end, since one put in between would renumber the seed files
    // after it.
    std::vector<std::vector<std::uint8_t>> requests = {
        packet(PKG_PUT_FILE_REQUEST, wide(sub + u"/put.txt")),
        packet(PKG_GET_FILE_REQUEST, wide(file)),
        packet(PKG_SHARE_FOLDERS_REQUEST, pack([](CDataPacker& p) { p.packString(u""); })),
        packet(PKG_FOLDERS_REQUEST, pack([&](CDataPacker& p) { p.packString(sub); })),
        packet(PKG_ITEM_LIST_REQUEST, pack([&](CDataPacker& p) { p.packString(sub); })),
        packet(PKG_DELETE_ITEM_REQUEST, pack([&](CDataPacker& p) { p.packItem(item(file, 0)); })),
        packet(PKG_BACKUP_ITEM_REQUEST, pack([&](CDataPacker& p) {
                   p.packItem(item(file, 0));
                   p.packString(u"PC1/ann/0001/p");
               })),
        packet(PKG_CREATE_FOLDER_REQUEST, pack([&](CDataPacker& p) { p.packItem(item(sub + u"/made", 1)); })),
        packet(PKG_DELETE_FOLDER_REQUEST, pack([&](CDataPacker& p) { p.packItem(item(sub + u"/empty", 1)); })),
        packet(PKG_CHECK_FOLDER_EXIST_REQUEST, pack([&](CDataPacker& p) { p.packString(sub); })),
        packet(PKG_COPY_ITEM_REQUEST, pack([&](CDataPacker& p) {
                   p.packItem(item(file, 0));
                   p.packItem(item(sub + u"/copy.txt", 0));
               })),
        packet(PKG_SET_FILE_WRITE_TIME_REQUEST, pack([&](CDataPacker& p) { p.packItem(item(file, 0)); })),
        packet(PKG_LOCK_SHARE_FOLDER_REQUEST, pack([&](CDataPacker& p) { p.packString(sub); })),
        packet(PKG_UNLOCK_SHARE_FOLDER_REQUEST, pack([&](CDataPacker& p) { p.packString(sub); })),
        packet(PKG_ADD_RESTORE_SIZE_REQUEST, pack([](CDataPacker& p) {
                   p.packString(u"PC1");
                   p.packString(u"ann");
                   p.packUInt64(10);
                   p.packInt32(0);
               })),
        packet(PKG_GET_RESTORE_SIZE_REQUEST, pack([](CDataPacker& p) {
                   p.packString(u"PC1");
                   p.packString(u"ann");
               })),
        packet(PKG_GET_RESTORE_ROOT_REQUEST, {}),
        packet(PKG_DELETE_RECURSIVE_FOLDER_REQUEST, pack([](CDataPacker& p) { p.packString(u"/x"); })),
        packet(PKG_CHECK_RESTORE_FOLDER_EXIST_REQUEST, pack([](CDataPacker& p) { p.packString(u"/x"); })),
    };
    int n = 0;
    for (const auto& request : requests) {
        std::vector<std::uint8_t> seed = handshake;
        seed.insert(seed.end(), request.begin(), request.end());
        // The number is used up even when the file cannot be opened, so the later seeds keep their
        // names.
        FILE* f = std::fopen((folder + "/seed" + std::to_string(n++)).c_str(), "wb");
        if (!f) continue;
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
}

} // namespace

// libFuzzer calls this once before the first input. The order matters: the root is resolved, the
// environment points into it, the fixtures and the saved configuration are there, and only then
// are the two handlers built on them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    World& w = world();
    // One fixed place, so that the paths in the corpus still name the sandbox in a later run.
    const char* chosen = std::getenv("DUVA_FUZZ_SANDBOX");
    // An empty variable counts as unset.
    const std::string root = chosen && *chosen ? chosen : "/tmp/duvafuzz-request";
    ::mkdir(root.c_str(), 0700);
    char resolved[PATH_MAX];
    // The fence compares resolved paths, so a root with a link in it would match none of them. If
    // it cannot be resolved, the run ends here.
    if (!::realpath(root.c_str(), resolved)) std::abort();
    w.root = resolved;
    // The home, data, configuration, runtime and temporary folders move into the sandbox before
    // the server objects are built, so that code which looks them up in the environment stays
    // inside.
    const std::string home = w.root + "/home";
    ::mkdir(home.c_str(), 0700);
    ::mkdir((w.root + "/tmp").c_str(), 0700);
    ::mkdir((home + "/run").c_str(), 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    ::setenv("TMPDIR", (w.root + "/tmp").c_str(), 1);
    w.share = w.root + "/share";
    w.outside = w.root + "/outside";
    // Comes before the configuration that names the share, so the folder exists when that is
    // saved.
    repair(w);

    w.config = new CConfigMgr;
    _DUVA_SERVER_CONFIG config;
    config.shareFolders = {platform::fromUtf8(w.share)};
    w.config->saveConfig(config);
    w.answers = new CNetworkHandler(w.config, &w.prompt);
    w.handler = new CPackageHandler(w.answers, &w.probe);
    // Written while the fence is not armed, so the seed folder may lie outside the sandbox.
    if (const char* seeds = std::getenv("DUVA_FUZZ_SEEDS")) writeSeeds(seeds, w);
    // The outside folder lies below the root, yet check tests the forbidden folder on its own, so
    // being in the sandbox does not excuse a path there.
    fsfence::setSandbox(w.root, w.outside);
    return 0;
}

// The server side runs on this thread while two helper threads play the client. A socket pair
// buffers a limited amount, so sending a long input before serving it, or leaving the answers
// unread, could block for good.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& w = world();
    repair(w);
    int fds[2];
    // Without sockets the input is skipped, so a shortage of descriptors is not taken for a
    // finding.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    std::unique_ptr<platform::net::PosixSocket> server;
    if (platform::net::PosixSocket::adopt(fds[0], server) != 0) {
        ::close(fds[1]);
        return 0;
    }
    // Shared from here on, because the handler's registration and the accepted socket both receive
    // it.
    std::shared_ptr<platform::net::ISocket> socket(std::move(server));
    // The client: the input, then its end of writing; every answer read and dropped.
    const int client = fds[1];
    // Reads the fuzzer's own buffer through a pointer, so this thread must be joined before the
    // function returns.
    std::thread peer([client, data, size] {
        std::size_t sent = 0;
        while (sent < size) {
            // The server may close while input is still being sent; MSG_NOSIGNAL turns the SIGPIPE
            // that would end the process into an error, and the loop stops. A short send continues
            // where it ended: of 10 bytes with 6 taken, the next call sends 4 from data + 6.
            ssize_t n = ::send(client, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(client, SHUT_WR);
    });
    // Ends when recv returns 0 once the server's end is closed, or on an error.
    std::thread drain([client] {
        char buf[65536];
        while (::recv(client, buf, sizeof buf, 0) > 0) {
        }
    });

    const ConnectionId id = w.next++;
    auto done = std::make_shared<platform::sync::ManualResetEvent>();
    // Registered under the same id, socket and event that the accepted socket gets below.
    w.handler->registerConnection(id, socket, done);
    ServerSeams seams;
    seams.probe = &w.probe;
    {
        // Only the serving is fenced; repair has run before. The switch holds for the whole
        // process, so work on other threads is checked as well while it is on.
        fsfence::Armed serving;
        // Called directly and not on a thread of its own, so the fence stays armed until it
        // returns.
        CAcceptedSocket::workThread(std::make_unique<CAcceptedSocket>(id, socket, w.handler, done, seams));
    }
    // Let go before the joins: drain waits for the server's end to close, and a reference still
    // held here would keep it open.
    socket.reset();
    peer.join();
    drain.join();
    ::close(client);
    return 0;
}
