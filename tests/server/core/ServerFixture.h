#pragma once
// The sharing server's core on loopback for tests: a home of its own, a sandbox of folders to
// share, Config.dvu written through the configuration store, the dispatcher behind a real TCP
// front on 127.0.0.1 and a port the system chose, and clients that speak the wire byte by byte.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <dirent.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/ResultCodes.h"
#include "platform/text/Utf.h"
#include "server/core/BalloonNotifier.h"
#include "server/core/ConfigMgr.h"
#include "server/core/NetworkHandler.h"
#include "server/core/ServerSideSocket.h"
#include "support/NetTestSupport.h"
#include "support/TestEnv.h"
#include "support/TestText.h"
#include "wire/DataPacker.h"
#include "wire/PackageTypes.h"

// A trusted host in a failure message: its names and its GUID's first word.
inline void PrintTo(const _DUVA_HOST_ITEM& h, std::ostream* os) {
    *os << platform::toUtf8(h.hostName) << "/" << platform::toUtf8(h.userName) << " {" << std::hex << h.guid.Data1
        << std::dec << "}";
}

namespace servertest {

using testenv::u16;
using testenv::u8;

inline GUID guidOf(std::uint8_t seed) {
    GUID g;
    g.Data1 = 0x11111111u * seed;
    g.Data2 = static_cast<std::uint16_t>(0x2222 + seed);
    g.Data3 = 0x4333;
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<std::uint8_t>(seed + i);
    return g;
}

inline std::vector<std::uint8_t> payloadOf(const std::function<void(CDataPacker&)>& fill) {
    CDataPacker p;
    fill(p);
    return p.bytes();
}

inline std::vector<std::uint8_t> stringPayload(const std::string& s) {
    return payloadOf([&](CDataPacker& p) { p.packString(u16(s)); });
}

inline std::vector<std::uint8_t> itemPayload(const std::string& fullPath, std::int32_t kind = 0) {
    return payloadOf([&](CDataPacker& p) {
        _DUVA_SYNC_ITEM item;
        item.kind = kind;
        item.fullPath = u16(fullPath);
        item.name = u16(fullPath.substr(fullPath.rfind('/') + 1));
        item.relativePath = item.name;
        p.packItem(item);
    });
}

// The UTF-16 path of a put or get with its zero.
inline std::vector<std::uint8_t> widePayload(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    for (char16_t c : u16(path)) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

inline std::int32_t int32At(const std::vector<std::uint8_t>& b, std::size_t at = 0) {
    if (b.size() < at + 4) return INT32_MIN;
    return static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24);
}

struct Reply {
    bool ok = false;
    std::uint8_t type = 0;
    std::vector<std::uint8_t> payload;
    // The code of an error report.
    std::int32_t code() const { return type == PKG_ERROR_REPORT ? int32At(payload) : 0; }
};

// A client that speaks the wire byte by byte.
class Client {
public:
    // From `source` (a loopback address, host byte order) when given.
    explicit Client(std::uint16_t port, std::uint32_t source = 0) {
        fd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (source != 0) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl(source);
            if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) fd_.reset();
        }
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) fd_.reset();
    }
    bool valid() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    void close() { fd_.reset(); }

    bool send(std::uint8_t type, const std::vector<std::uint8_t>& payload) {
        return nettest::writeAll(fd_.get(), nettest::packet(type, payload));
    }
    bool sendRaw(const std::vector<std::uint8_t>& bytes) { return nettest::writeAll(fd_.get(), bytes); }
    Reply read(int timeoutMs = 10000) {
        Reply r;
        auto header = nettest::readBytes(fd_.get(), 13, timeoutMs);
        if (header.size() != 13) return r;
        r.type = header[8];
        std::uint32_t length = static_cast<std::uint32_t>(int32At(header, 9));
        r.payload = nettest::readBytes(fd_.get(), length, timeoutMs);
        r.ok = r.payload.size() == length;
        return r;
    }
    Reply request(std::uint8_t type, const std::vector<std::uint8_t>& payload) {
        send(type, payload);
        return read();
    }
    // The raw first word of a put or get.
    std::int32_t readWord(int timeoutMs = 10000) { return int32At(nettest::readBytes(fd_.get(), 4, timeoutMs)); }
    void sendWord(std::int32_t v) { nettest::writeAll(fd_.get(), nettest::le32(static_cast<std::uint32_t>(v))); }
    // The handshake's answer byte: 1 accepted, 0 denied; -1 for an error report or nothing.
    int handshake(const std::string& computer, const std::string& user, const GUID& guid) {
        Reply r = request(PKG_HANDSHAKE_REQUEST, payloadOf([&](CDataPacker& p) {
                              p.packString(u16(computer));
                              p.packString(u16(user));
                              p.packGuid(guid);
                          }));
        last = r;
        if (!r.ok || r.type != PKG_HANDSHAKE_REPLY || r.payload.empty()) return -1;
        return r.payload[0];
    }
    // True when the server ended the connection within `timeoutMs` (nothing more to read).
    bool endedByServer(int timeoutMs = 5000) {
        return nettest::readToEnd(fd_.get(), timeoutMs).empty() && readEof(timeoutMs);
    }
    Reply last;

private:
    bool readEof(int timeoutMs) {
        pollfd p{fd_.get(), POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char c;
        return ::recv(fd_.get(), &c, 1, MSG_DONTWAIT) == 0;
    }
    platform::UniqueFd fd_;
};

// A prompt that answers as told, counts its questions, and can hold them until released; a
// question withdrawn meanwhile ends denied.
class ScriptedPrompt final : public IConnectPrompt {
public:
    ConnectAnswer ask(const _DUVA_HOST_ITEM& host, ConnectQuestion& question) override {
        question.onWithdraw([this] {
            std::lock_guard<std::mutex> lock(mutex_);
            ++withdrawn_;
            changed_.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex_);
        ++asks;
        asked.push_back(host);
        waiting_ += 1;
        changed_.notify_all();
        changed_.wait(lock, [&] { return cancelled_ || question.withdrawn() || !hold_ || released_ > 0; });
        waiting_ -= 1;
        changed_.notify_all();
        if (cancelled_ || question.withdrawn()) return ConnectAnswer::Deny;
        if (hold_) --released_;
        return answer;
    }
    void cancelAll() override {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }
    // Questions wait until release() (or cancelAll()).
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = true;
    }
    void release(int count) {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ += count;
        changed_.notify_all();
    }
    bool waitForWaiting(int count, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return waiting_ >= count; });
    }
    // Waits until exactly `count` questions are open.
    bool waitForOpen(int count, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return waiting_ == count; });
    }
    int withdrawnCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return withdrawn_;
    }
    int askCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return asks;
    }

    ConnectAnswer answer = ConnectAnswer::Accept;
    std::vector<_DUVA_HOST_ITEM> asked;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int asks = 0;
    int waiting_ = 0;
    int released_ = 0;
    int withdrawn_ = 0;
    bool hold_ = false;
    bool cancelled_ = false;
};

// Counts the balloons and keeps the computer name of the last one.
class CountingBalloon final : public IBalloonNotifier {
public:
    void showBalloon(const _DUVA_HOST_ITEM& host) override {
        std::lock_guard<std::mutex> hold(mutex_);
        lastName_ = host.hostName;
        ++shown;
    }
    std::u16string lastName() {
        std::lock_guard<std::mutex> hold(mutex_);
        return lastName_;
    }
    std::atomic<int> shown{0};

private:
    std::mutex mutex_;
    std::u16string lastName_;
};

// A digest of everything below the folders: names, kinds, modes, sizes, contents and link
// targets, links never followed.
inline void digestInto(const std::string& path, const std::string& rel, std::string& out) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
        out += rel + " missing\n";
        return;
    }
    out += rel + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_size);
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        out += " -> " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0) + "\n";
    } else if (S_ISREG(st.st_mode)) {
        out += " " + testenv::readText(path) + "\n";
    } else if (S_ISDIR(st.st_mode)) {
        out += "\n";
        std::vector<std::string> names;
        if (DIR* d = ::opendir(path.c_str())) {
            while (dirent* e = ::readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) digestInto(path + "/" + n, rel + "/" + n, out);
    }
}

inline std::string treeDigest(const std::vector<std::string>& roots) {
    std::string out;
    for (const std::string& r : roots) digestInto(r, r, out);
    return out;
}

// The server's own folders below the test's home.
inline std::string serverSettings(const testenv::ScopedHome& home) {
    return home.dataHome() + "/BRIMVALE/Kestrom/2.0";
}

// A TCP front with its dispatcher and the answers of a CNetworkHandler on 127.0.0.1.
class ServerHarness {
public:
    ServerHarness() {
        seams.bindAddress = INADDR_LOOPBACK;
        seams.probe = &probe;
        seams.mailInstalled = [] { return false; };
        handler.setMailInstalled([this] { return mailInstalled.load(); });
    }
    ~ServerHarness() { stop(); }

    // Shared folders, mail flag and trusted GUIDs into Config.dvu; the n-th GUID's entry is
    // computer PC<n>, user ann (the first one's are the names accepted() gives).
    void configure(const std::vector<std::string>& shares, const std::vector<GUID>& trusted = {},
                   std::int32_t shareMail = 0) {
        _DUVA_SERVER_CONFIG c;
        for (const std::string& s : shares) c.shareFolders.push_back(u16(s));
        int n = 1;
        for (const GUID& g : trusted) {
            _DUVA_HOST_ITEM h;
            h.ip = u"127.0.0.1";
            h.hostName = u16("PC" + std::to_string(n));
            h.userName = u"ann";
            h.guid = g;
            c.trustedHosts.push_back(h);
            ++n;
        }
        c.shareMail = shareMail;
        ASSERT_EQ(config.saveConfig(c), S_OK);
    }
    // The TCP front with the seams as they are now.
    void start(std::int32_t withMail = 0) {
        socket = std::make_unique<CServerSideSocket>(seams);
        ASSERT_EQ(socket->create(&handler, withMail, 0), S_OK);
        port = socket->port();
        ASSERT_NE(port, 0);
    }
    void stop() {
        if (socket) socket->destroy();
    }
    CPackageHandler* dispatcher() { return socket ? socket->packageHandler() : nullptr; }
    // A client whose handshake (as PC1, trusted GUID 1 unless said otherwise) was accepted.
    std::unique_ptr<Client> accepted(const std::string& computer = "PC1", const GUID& guid = guidOf(1)) {
        auto c = std::make_unique<Client>(port);
        EXPECT_TRUE(c->valid());
        EXPECT_EQ(c->handshake(computer, "ann", guid), 1);
        return c;
    }
    std::string restoreRoot() const { return serverSettings(home) + "/RestorePoint"; }
    std::string tempFolder() const { return serverSettings(home) + "/Temp"; }
    // Waits until the dispatcher holds `count` connections.
    bool waitForConnections(std::size_t count, int timeoutMs = 5000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            CPackageHandler* h = dispatcher();
            if (h && h->connectionCount() == count) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            ::usleep(10000);
        }
    }

    // The lines the product logged so far.
    std::string debugLog() const {
        const std::string file = home.home() + "/debug.log";
        return testenv::exists(file) ? testenv::readText(file) : "";
    }

    testenv::ScopedHome home;
    testenv::ScopedEnv logSink{{{"DUVA_DEBUGGER_OUTPUT", home.home() + "/debug.log"}}};
    nettest::FakeProbe probe;
    CConfigMgr config;
    ScriptedPrompt prompt;
    CountingBalloon balloon;
    std::atomic<bool> mailInstalled{false};
    CNetworkHandler handler{&config, &prompt, &balloon};
    ServerSeams seams;
    std::unique_ptr<CServerSideSocket> socket;
    std::uint16_t port = 0;
};

} // namespace servertest

namespace servertest {

// One request of each served type, well formed, naming paths in `share` (mail paths in the
// store "Mailbox").
struct Request {
    std::uint8_t type;
    std::vector<std::uint8_t> payload;
};

inline std::vector<Request> servedRequests(const std::string& share) {
    auto str = [](const std::string& s) { return stringPayload(s); };
    auto item = [](const std::string& s) { return itemPayload(s); };
    auto both = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::string file = share + "/sub/file.txt";
    const std::string mail = "Mailbox\\Inbox";
    return {
        {PKG_PUT_FILE_REQUEST, widePayload(share + "/sub/put.txt")},
        {PKG_GET_FILE_REQUEST, widePayload(file)},
        {PKG_SHARE_FOLDERS_REQUEST, str("")},
        {PKG_FOLDERS_REQUEST, str(share)},
        {PKG_EMAIL_FOLDERS_REQUEST, str("")},
        {PKG_ITEM_LIST_REQUEST, str(share)},
        {PKG_EMAIL_ITEM_LIST_REQUEST, str(mail)},
        {PKG_DELETE_ITEM_REQUEST, item(share + "/sub/gone.txt")},
        {PKG_EMAIL_DELETE_ITEM_REQUEST, item(mail + "\\Subject")},
        {PKG_BACKUP_ITEM_REQUEST, both(item(file), str("PC1/ann/0001/p"))},
        {PKG_EMAIL_BACKUP_ITEM_REQUEST, both(item(mail + "\\Subject"), str("PC1/ann/0001/p"))},
        {PKG_EXPORT_EMAIL_REQUEST, item(mail + "\\Subject")},
        {PKG_IMPORT_EMAIL_REQUEST, both(str("/nowhere.msg"), item(mail + "\\Subject"))},
        {PKG_CREATE_FOLDER_REQUEST, item(share + "/sub/made")},
        {PKG_EMAIL_CREATE_FOLDER_REQUEST, item(mail + "\\Made")},
        {PKG_DELETE_FOLDER_REQUEST, item(share + "/sub/made")},
        {PKG_EMAIL_DELETE_FOLDER_REQUEST, item(mail + "\\Made")},
        {PKG_CHECK_FOLDER_EXIST_REQUEST, str(share + "/sub")},
        {PKG_EMAIL_CHECK_FOLDER_EXIST_REQUEST, str(mail)},
        {PKG_COPY_ITEM_REQUEST, both(item(file), item(share + "/sub/copy.txt"))},
        {PKG_EMAIL_COPY_ITEM_REQUEST, both(item(mail + "\\Subject"), item(mail + "\\Subject"))},
        {PKG_SET_FILE_WRITE_TIME_REQUEST, item(file)},
        {PKG_LOCK_SHARE_FOLDER_REQUEST, str(share)},
        {PKG_EMAIL_LOCK_SHARE_FOLDER_REQUEST, str(mail)},
        {PKG_UNLOCK_SHARE_FOLDER_REQUEST, str(share)},
        {PKG_EMAIL_UNLOCK_SHARE_FOLDER_REQUEST, str(mail)},
        {PKG_ADD_RESTORE_SIZE_REQUEST, payloadOf([](CDataPacker& p) {
             p.packString(u"PC1");
             p.packString(u"ann");
             p.packUInt64(10);
             p.packInt32(0);
         })},
        {PKG_GET_RESTORE_SIZE_REQUEST, payloadOf([](CDataPacker& p) {
             p.packString(u"PC1");
             p.packString(u"ann");
         })},
        {PKG_GET_RESTORE_ROOT_REQUEST, {}},
        {PKG_DELETE_RECURSIVE_FOLDER_REQUEST, str("/nowhere")},
        {PKG_CHECK_RESTORE_FOLDER_EXIST_REQUEST, str("/nowhere")},
    };
}

inline bool isRaw(std::uint8_t type) { return type == PKG_PUT_FILE_REQUEST || type == PKG_GET_FILE_REQUEST; }

// The refusal a request gets: the raw first word of 8 and 16, the error report's code of any
// other; INT32_MIN when the answer was neither.
inline std::int32_t refusalOf(Client& c, std::uint8_t type) {
    if (isRaw(type)) return c.readWord();
    Reply r = c.read();
    return r.ok && r.type == PKG_ERROR_REPORT ? r.code() : INT32_MIN;
}

} // namespace servertest
