#pragma once
// The end-to-end cases: the real DVUServer in a child process (ServerProcess.h) and the client
// in the test process, under the test's own home, running tasks through CSyncManager with the
// default seams (the real connection manager and the remote data access), Folder 2 in the
// remote form "\\127.0.0.1\<path on the server>". The test thread plays the client's window
// thread. On failure the server's log joins the test's output.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings/SettingsPath.h"
#include "engine/syncmgr/SyncTestSupport.h"
#include "net/ClientPort.h"
#include "net/ConnectionManager.h"
#include "net/LocalNames.h"
#include "platform/fs/FileOps.h"
#include "platform/handle/UniqueFd.h"
#include "platform/path/Path.h"
#include "server/app/e2e/ServerProcess.h"
#include "support/ChildProcess.h"

namespace e2e {

using synctest::u16;
using synctest::u8;

// A port that is free for TCP and UDP on every address right now.
inline std::uint16_t freePort() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        platform::UniqueFd tcp(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        socklen_t len = sizeof sa;
        if (::bind(tcp.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
            ::getsockname(tcp.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
            continue;
        platform::UniqueFd udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (::bind(udp.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return ntohs(sa.sin_port);
    }
    ADD_FAILURE() << "no free port";
    return 0;
}

// The identity file the handshake of this home reads, made now; its GUID.
inline GUID makeClientIdentity() {
    std::u16string settings;
    EXPECT_EQ(getDuvaSettingsPath(settings), S_OK);
    const std::string folder = u8(platform::path::join(settings, u"Host"));
    testenv::makeDirs(folder);
    ::chmod(folder.c_str(), 0700);
    CConnectionManager mgr;
    GUID guid{};
    EXPECT_EQ(mgr.saveHostGuid(u16(folder + "/User.hst"), guid), S_OK);
    return guid;
}

// How often `what` stands in `text` (a server's log, say).
inline int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

inline std::string remote(const std::string& serverPath) { return "\\\\127.0.0.1\\" + serverPath; }

// The client of a case run as a process of its own (this test program again, started by the
// case): the UI strings in `program`, and the port the case gave it in E2E_PORT.
inline void setUpClientProcess(const testenv::TempDir& program) {
    CIniFileMgr* ini = CIniFileMgr::getInstance();
    ini->setProgramFolder(u16(program.path()));
    ini->setLanguage(kLangEnglishUS);
    ASSERT_EQ(initUIStringTable(false, u""), S_OK);
    ASSERT_EQ(setClientPort(std::atoi(std::getenv("E2E_PORT"))), S_OK);
}

// One file or folder of a tree as the cases compare them: kind, size, a digest of the
// contents, the write time in 100-ns units and the read-only bit.
struct Entry {
    bool folder = false;
    std::uint64_t size = 0;
    std::uint64_t digest = 0;
    std::int64_t mtime = 0;
    bool readOnly = false;
    friend bool operator==(const Entry&, const Entry&) = default;
};
using Tree = std::map<std::string, Entry>;

// A digest of a file's bytes (hashed a MiB at a time by the library's own hash, so a large file
// takes no time in a sanitizer build).
inline std::uint64_t fileDigest(const std::string& path) {
    std::uint64_t h = 1469598103934665603ull;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::string buf(1 << 20, '\0');
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
        h = (h ^ std::hash<std::string_view>{}(std::string_view(buf.data(), n))) * 1099511628211ull;
    std::fclose(f);
    return h;
}

inline void collectTree(const std::string& root, const std::string& rel, Tree& out, bool withFolderTimes) {
    for (const std::string& name : testenv::namesIn(root + (rel.empty() ? "" : "/" + rel))) {
        const std::string r = rel.empty() ? name : rel + "/" + name;
        const std::string full = root + "/" + r;
        struct stat st{};
        if (::lstat(full.c_str(), &st) != 0) continue;
        Entry e;
        e.folder = S_ISDIR(st.st_mode);
        if (!e.folder || withFolderTimes) e.mtime = st.st_mtim.tv_sec * 10000000ll + st.st_mtim.tv_nsec / 100;
        if (!e.folder) {
            e.size = static_cast<std::uint64_t>(st.st_size);
            e.digest = fileDigest(full);
            e.readOnly = (st.st_mode & S_IWUSR) == 0;
        }
        out[r] = e;
        if (e.folder) collectTree(root, r, out, withFolderTimes);
    }
}

// Everything below `root` (files with their times; folders by name unless `withFolderTimes`).
inline Tree treeOf(const std::string& root, bool withFolderTimes = false) {
    Tree t;
    collectTree(root, "", t, withFolderTimes);
    return t;
}

inline std::string describe(const Tree& t) {
    std::string out;
    for (const auto& [name, e] : t)
        out += name + (e.folder ? "/" : " " + std::to_string(e.size) + " #" + std::to_string(e.digest) + " @" +
                                           std::to_string(e.mtime) + (e.readOnly ? " ro" : "")) +
               "\n";
    return out;
}

// Both sides' trees after a run in `direction` over `one` and `two`: a one-way run mirrors its
// source; a both-ways run gives each side what it lacks and the newer of two versions.
inline std::pair<Tree, Tree> afterRun(std::uint32_t direction, const Tree& one, const Tree& two) {
    if (direction == SYNC_DIRECTION_1_TO_2) return {one, one};
    if (direction == SYNC_DIRECTION_2_TO_1) return {two, two};
    Tree both = one;
    for (const auto& [name, entry] : two) {
        auto mine = both.find(name);
        if (mine == both.end() || (!entry.folder && entry.mtime > mine->second.mtime)) both[name] = entry;
    }
    return {both, both};
}

// The numbers of the last summary in a task's log: "Created Files" -> "3", "Processed" -> "3/3"
// (each line after its time stamp).
inline std::map<std::string, std::string> lastSummary(const std::string& log) {
    static const std::regex number(R"(^(?:\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )?([^:\t]+):\t *(\S+)\r?$)");
    std::map<std::string, std::string> out, current;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, number)) continue;
        if (m[1] == "Task Name") current.clear();
        current[m[1]] = m[2];
        if (m[1] == "Processed") out = current;
    }
    return out;
}

// A file of `mebibytes` MiB whose every MiB differs from the others (`seed` varies them all).
inline void writeLargeFile(const std::string& path, std::size_t mebibytes, std::uint8_t seed, std::int64_t mtime) {
    testenv::makeDirs(path.substr(0, path.rfind('/')));
    std::vector<std::uint8_t> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12) + seed);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    for (std::size_t m = 0; m < mebibytes; ++m) {
        std::memcpy(block.data(), &m, sizeof m);
        ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), f), block.size());
    }
    ASSERT_EQ(std::fclose(f), 0);
    ASSERT_EQ(platform::fs::setLastWriteTime(u16(path), synctest::ticksOf(mtime)), S_OK);
}

// Whether two files hold the same bytes.
inline bool sameBytes(const std::string& a, const std::string& b) {
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    std::vector<char> ba(1 << 20), bb(1 << 20);
    while (same) {
        const std::size_t na = std::fread(ba.data(), 1, ba.size(), fa), nb = std::fread(bb.data(), 1, bb.size(), fb);
        same = na == nb && std::memcmp(ba.data(), bb.data(), na) == 0;
        if (na == 0) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

// The names in `folder` that the file layer gives the files it is still writing.
inline std::vector<std::string> tempFilesIn(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& n : testenv::namesIn(folder))
        if (n.rfind(".duva-tmp-", 0) == 0) out.push_back(n);
    return out;
}

// Waits until the file a child writes its output to holds `text`; false once the child ended
// or the time is up.
inline bool waitForText(testenv::ChildProcess& child, const std::string& file, const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (testenv::exists(file) && testenv::readText(file).find(text) != std::string::npos) return true;
        if (!child.running() || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Waits until something the file layer is still writing shows in `folder`.
inline bool waitForTempFile(const std::string& folder, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (tempFilesIn(folder).empty()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class EndToEnd : public synctest::SyncFixture {
protected:
    testenv::TempDir serverRoot;
    ServerProcess server{serverRoot.path()};
    std::string share = serverRoot / "share";
    GUID clientGuid{};
    std::uint16_t port = 0;
    std::unique_ptr<CSyncManager> mgr;
    synctest::TestRow row{"row", journal};

    void SetUp() override {
        SyncFixture::SetUp();
        testenv::makeDirs(share);
        clientGuid = makeClientIdentity();
        port = freePort();
        ASSERT_EQ(setClientPort(port), S_OK);
    }
    void TearDown() override {
        mgr.reset();
        if (server.running()) {
            EXPECT_EQ(server.stop(), 0) << "DVUServer's exit status after SIGTERM";
        }
        if (HasFailure()) std::cout << "---- DVUServer's log ----\n" << server.log() << "---- end of DVUServer's log ----\n";
        SyncFixture::TearDown();
    }

    // The share, the port, and this client trusted (unless not) under the names it gives, as
    // the server's user trusts it: a handshake renames no entry.
    _DUVA_SERVER_CONFIG serverConfig(bool trusted = true) const {
        _DUVA_SERVER_CONFIG c;
        c.shareFolders.push_back(u16(share));
        c.port = port;
        LocalNames names;
        EXPECT_EQ(readLocalNames(names), S_OK);
        if (trusted) c.trustedHosts.push_back(_DUVA_HOST_ITEM{u"127.0.0.1", names.computer, names.user, clientGuid});
        return c;
    }
    void startServer(const _DUVA_SERVER_CONFIG& config) {
        server.writeConfig(config);
        std::string why;
        ASSERT_TRUE(server.start(why)) << why;
    }
    void startServer() { startServer(serverConfig()); }
    // The mail service installed for the server, with a default profile and one store.
    void installServerMail(const std::string& store) {
        server.mailTool({"install"});
        server.mailTool({"create-profile", "Outlook"});
        server.mailTool({"create-store", "Outlook", store});
    }

    _DUVA_TASK_DATA remoteTask(std::uint32_t no, const std::string& name, const std::string& folder1,
                               const std::string& serverFolder, std::uint32_t direction) {
        _DUVA_TASK_DATA t = synctest::makeTask(no, name, folder1, remote(serverFolder), &row);
        t.transferType = TRANSFER_TYPE_REMOTE;
        t.direction = direction;
        return t;
    }
    CSyncManager& manager() {
        if (!mgr) {
            mgr = std::make_unique<CSyncManager>();
            EXPECT_EQ(mgr->initialize(&main), S_OK);
        }
        return *mgr;
    }
    // One sync of the task, to its end; the run's success flag.
    std::uintptr_t sync(const _DUVA_TASK_DATA& task) {
        journal.clear();
        EXPECT_EQ(manager().startSync({task}, 0), S_OK);
        synctest::pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
        return journal.of("main").back().wParam;
    }
    // The items the last run of the row's task completed.
    std::uint32_t lastCompleted() const { return row.results.empty() ? 0xFFFFFFFFu : row.results.back().itemsCompleted; }
};

} // namespace e2e
