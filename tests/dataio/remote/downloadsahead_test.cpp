// Small downloads received ahead of their turn, against a scripted server: each is asked for
// once, on the run's one connection, kept out of sight in a staging folder until its turn,
// and then put in place as a download in its turn would be (its name, permissions, time and
// refusals). A batch whose flush fails puts nothing ahead: each file is received in its turn.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "RowServer.h"
#include "dataio/remote/P2PDorvik.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileTime.h"
#include "platform/fs/LibcHooks.h"

namespace downloads_ahead {


std::u16string u16(const std::string& s) { return platform::fromUtf8(s); }

mode_t processUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

class DownloadsAhead : public rowserver::RowFixture {
protected:
    libchooks::Scope hooks;

    std::vector<_DUVA_SYNC_ITEM> sources, targets;

    // `count` downloads of "d/f<i>.txt", each with a body of its own, listed with its size.
    void plan(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string rel = "d/f" + std::to_string(i) + ".txt";
            const std::string body = std::string(1 + i % 200, static_cast<char>('a' + i % 26)) + std::to_string(i);
            server.downloadBodies["/srv/share/" + rel] = body;
            _DUVA_SYNC_ITEM source, target;
            source.relativePath = target.relativePath = u16(rel);
            source.name = target.name = u16(std::filesystem::path(rel).filename().string());
            source.fullPath = u16("\\\\pc\\/srv/share/" + rel);
            source.size = body.size();
            source.time = KVFILETIME::fromTicks(0x01D5000000000000ull + static_cast<std::uint64_t>(i) * 10000000u);
            target.fullPath = u16(dir / rel);
            sources.push_back(source);
            targets.push_back(target);
        }
    }
    void start() {
        ASSERT_EQ(p2p.setWorkFolders({u16(dir.path()), u"\\\\pc\\/srv/share"}), S_OK);
        ASSERT_EQ(mgr.connectToServer(u"127.0.0.1", server.port(), 1), S_OK);
        CDataIO::CopyPlan copies;
        for (std::size_t i = 0; i < sources.size(); ++i) copies.emplace_back(&sources[i], &targets[i]);
        p2p.prepareCopies(copies);
    }
    void finish() {
        p2p.dropPreparedCopies();
        mgr.disconnect();
        server.join();
    }
    std::map<std::string, int> gets() const {
        std::map<std::string, int> n;
        for (const auto& e : server.events)
            if (e.what == "get") ++n[e.path];
        return n;
    }
    std::string body(int i) const { return server.downloadBodies.at("/srv/share/d/f" + std::to_string(i) + ".txt"); }
    std::string at(int i) const { return dir / ("d/f" + std::to_string(i) + ".txt"); }
};

TEST_F(DownloadsAhead, ArriveInTheirTurnOnlyWholeAndAsADownloadInItsTurnWouldBe) {
    constexpr int kFiles = 600;
    constexpr int kReplaced = 5, kNumbered = 6, kFolderInTheWay = 7, kNewFolder = 8, kOtherSize = 9, kReadOnly = 10,
                  kLonger = 11;
    plan(kFiles);
    std::filesystem::create_directory(dir / "d");
    ASSERT_EQ(::chmod((dir / "d").c_str(), 0750), 0);
    testenv::writeText(at(kReplaced), "old");
    ASSERT_EQ(::chmod(at(kReplaced).c_str(), 0604), 0);
    testenv::writeText(at(kNumbered), "kept");
    std::filesystem::create_directory(at(kFolderInTheWay));
    targets[kNewFolder].fullPath = u16(dir / "d/new/f8.txt");
    sources[kOtherSize].size += 1;
    sources[kLonger].size -= 1;   // the server sends more than it listed
    sources[kReadOnly].attributes = FILE_ATTRIBUTE_READONLY;
    const std::string log = home.home() + "/debug.log";
    testenv::ScopedEnv sink{{{"DUVA_DEBUGGER_OUTPUT", log}}};
    // The time each target had the moment it took its name (ahead or in its turn).
    std::map<std::string, std::uint64_t> timeAtRename;
    libchooks::afterRename = [&](int, const char*, int toDir, const char* to) {
        struct stat st{};
        if (std::string(to).rfind(".duva-tmp-", 0) != 0 && ::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            timeAtRename[to] =
                platform::fs::ticksFromUnix(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
    };
    start();

    // The first one waits for its batch, received and flushed: nothing after it is in sight yet.
    ASSERT_EQ(p2p.copyItem(sources[0], targets[0], 0), S_OK);
    for (int i = 1; i < kFiles; ++i) {
        if (i != kReplaced && i != kNumbered && i != kFolderInTheWay) {
            EXPECT_FALSE(testenv::exists(platform::toUtf8(targets[i].fullPath.str()))) << i;
        }
    }
    EXPECT_GE(libchooks::syncfsCalls.load(), 1);

    for (int i = 1; i < kFiles; ++i) {
        const HRESULT hr = p2p.copyItem(sources[i], targets[i], i == kNumbered ? 1 : 0);
        EXPECT_EQ(hr, i == kFolderInTheWay ? E_ACCESSDENIED : S_OK) << i;
    }
    finish();

    // Each asked for once, on one connection; the one of another size again in its turn.
    EXPECT_EQ(server.extraConnections, 0);
    const auto asked = gets();
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(asked.count("/srv/share/d/f" + std::to_string(i) + ".txt") ? asked.at("/srv/share/d/f" + std::to_string(i) + ".txt") : 0,
                  i == kOtherSize || i == kLonger ? 2 : 1)
            << i;
    for (int i = 0; i < kFiles; ++i) {
        if (i == kFolderInTheWay || i == kNumbered) continue;
        const std::string path = platform::toUtf8(targets[i].fullPath.str());
        EXPECT_EQ(testenv::readText(path), body(i)) << i;
        platform::fs::FileInfo info;
        ASSERT_EQ(platform::fs::getInfo(u16(path), info), S_OK) << i;
        EXPECT_EQ(info.lastWriteTime, sources[i].time.ticks()) << i;
    }
    EXPECT_EQ(timeAtRename.size(), static_cast<std::size_t>(kFiles - 1));
    for (int i = 0; i < kFiles; ++i) {
        if (i == kFolderInTheWay) continue;
        const std::string name = i == kNumbered ? "f6 (2).txt" : "f" + std::to_string(i) + ".txt";
        EXPECT_EQ(timeAtRename[name], sources[i].time.ticks()) << name << " took its name without its time";
    }
    const std::string text = testenv::exists(log) ? testenv::readText(log) : std::string();
    EXPECT_NE(text.find("f9.txt arrived with"), std::string::npos) << text;
    EXPECT_NE(text.find("f11.txt arrived with"), std::string::npos) << text;

    // The replaced file keeps its permissions; a new one is open to no more than its folder
    // gives, less the umask; a read-only one has no write bit.
    struct stat st{};
    ASSERT_EQ(::stat(at(kReplaced).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    ASSERT_EQ(::stat(at(1).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u & ~processUmask());
    ASSERT_EQ(::stat(at(kReadOnly).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0200, 0u);
    // Keep-both takes the next free name; a folder in the way stays a folder.
    EXPECT_EQ(testenv::readText(at(kNumbered)), "kept");
    EXPECT_EQ(testenv::readText(dir / "d/f6 (2).txt"), body(kNumbered));
    EXPECT_TRUE(std::filesystem::is_directory(at(kFolderInTheWay)));
    // Nothing of the staging is left in the run's folder.
    std::set<std::string> top;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) top.insert(e.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"d"}));
}

TEST_F(DownloadsAhead, ABatchWhoseFlushFailsPutsNothingAheadAndEachFileIsReceivedInItsTurn) {
    constexpr int kFiles = 40;
    plan(kFiles);
    libchooks::syncfsFault = [](const char*) { return EIO; };
    start();
    for (int i = 0; i < kFiles; ++i) {
        ASSERT_EQ(p2p.copyItem(sources[i], targets[i], 0), S_OK) << i;
        EXPECT_EQ(testenv::readText(at(i)), body(i)) << i;
    }
    finish();
    EXPECT_GE(libchooks::syncfsCalls.load(), 1);
    const auto asked = gets();
    ASSERT_EQ(asked.size(), static_cast<std::size_t>(kFiles));
    for (const auto& [path, n] : asked) EXPECT_EQ(n, 2) << path;
}

} // namespace downloads_ahead
