// Small uploads made ahead in rows, against a scripted server: thousands of them go on the run's
// one connection (a second one would make a server ask its user about the client again), each
// file put whole and stamped after its put (the row's stamps behind its last body), and a
// download planned between them is a barrier that no row passes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "RowServer.h"
#include "dataio/remote/P2PDorvik.h"
#include "platform/fs/FileTime.h"

namespace {

using rowserver::Event;
using rowserver::RowServer;

std::u16string u16(const std::string& s) { return platform::fromUtf8(s); }

using UploadsAheadRows = rowserver::RowFixture;

} // namespace

TEST_F(UploadsAheadRows, ThousandsGoOnTheOneConnectionInTheirTurnWithADownloadBetween) {
    // Far more than one row waits, and then more than two.
    constexpr int kUploads = 3300;
    constexpr int kDownloadAt = 1700;
    std::vector<_DUVA_SYNC_ITEM> sources, targets;
    for (int i = 0; i <= kUploads; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.txt", i);
        _DUVA_SYNC_ITEM source, target;
        source.name = target.name = u16(name);
        source.relativePath = target.relativePath = u16(name);
        if (i == kDownloadAt) {
            source.fullPath = u16(std::string("\\\\pc\\/srv/share/") + name);
            source.size = server.downloadBody.size();
            target.fullPath = u16(dir / name);
        } else {
            const std::string text = std::string(20 + i % 300, static_cast<char>('a' + i % 26)) + std::to_string(i);
            testenv::writeText(dir / name, text);
            struct stat st{};
            ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
            source.fullPath = u16(dir / name);
            source.size = text.size();
            source.time = KVFILETIME::fromTicks(
                platform::fs::ticksFromUnix(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)));
            target.fullPath = u16(std::string("\\\\pc\\/srv/share/") + name);
        }
        sources.push_back(source);
        targets.push_back(target);
    }
    ASSERT_EQ(p2p.setWorkFolders({u16(dir.path()), u"\\\\pc\\/srv/share"}), S_OK);
    ASSERT_EQ(mgr.connectToServer(u"127.0.0.1", server.port(), 1), S_OK);
    CDataIO::CopyPlan plan;
    for (std::size_t i = 0; i < sources.size(); ++i) plan.emplace_back(&sources[i], &targets[i]);
    p2p.prepareCopies(plan);
    for (std::size_t i = 0; i < sources.size(); ++i) ASSERT_EQ(p2p.copyItem(sources[i], targets[i], 0), S_OK) << i;
    p2p.dropPreparedCopies();
    mgr.disconnect();
    server.join();

    EXPECT_EQ(server.extraConnections, 0);
    EXPECT_EQ(testenv::readText(dir / "f01700.txt"), server.downloadBody);
    // Each file put whole, then stamped with its source's time; the download (received ahead,
    // put in place in its turn) a barrier: no upload planned after it put before every one
    // planned before it is stamped.
    std::map<std::string, std::size_t> putAt, stampAt;
    std::size_t gets = 0;
    for (std::size_t k = 0; k < server.events.size(); ++k) {
        const Event& e = server.events[k];
        if (e.what == "put") {
            EXPECT_TRUE(putAt.emplace(e.path, k).second) << e.path << " put twice";
            // Every body went with what follows it: the next put, or the row's stamps behind its
            // last, so the server never puts a file in place before its stamp.
            EXPECT_TRUE(e.behind == PKG_PUT_FILE_REQUEST || e.behind == PKG_SET_FILE_WRITE_TIME_REQUEST)
                << e.path << " was followed by " << e.behind;
        }
        if (e.what == "stamp") stampAt.emplace(e.path, k);
        if (e.what == "get") ++gets;
    }
    EXPECT_EQ(gets, 1u);
    std::size_t lastBefore = 0, firstAfter = SIZE_MAX;
    ASSERT_EQ(putAt.size(), static_cast<std::size_t>(kUploads));
    for (int i = 0; i <= kUploads; ++i) {
        if (i == kDownloadAt) continue;
        const std::string path = platform::toUtf8(targets[i].fullPath.str()).substr(std::string("\\\\pc\\").size());
        ASSERT_EQ(putAt.count(path), 1u) << path;
        EXPECT_EQ(server.bodies[path], testenv::readText(dir / platform::toUtf8(sources[i].name.str()))) << path;
        ASSERT_EQ(stampAt.count(path), 1u) << path;
        EXPECT_GT(stampAt[path], putAt[path]) << path;
        EXPECT_EQ(server.stampedTicks[path], sources[i].time.ticks()) << path;
        if (i < kDownloadAt) lastBefore = std::max(lastBefore, stampAt[path]);
        else firstAfter = std::min(firstAfter, putAt[path]);
    }
    EXPECT_LT(lastBefore, firstAfter);
}

// The connection ends in the middle of a row, after the server said "done" to some of its puts
// but before any was stamped: the run goes on over a connection made again, and no file counts
// as copied on a put of the lost connection; each is put and stamped on the new one.
TEST(UploadsAheadResumed, ARowCutShortConfirmsNothingAndEveryFileIsPutAgainOnTheNewConnection) {
    constexpr int kFiles = 6;
    testenv::ScopedHome home;
    nettest::FakeProbe probe;
    RowServer server(3);
    ConnectionSeams seams = nettest::quietSeams(probe);
    seams.resumePause = std::chrono::milliseconds(50);
    CConnectionManager mgr{seams};
    testenv::TempDir dir;
    CP2PDorvik p2p{&mgr};
    std::vector<_DUVA_SYNC_ITEM> sources(kFiles), targets(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "r" + std::to_string(i) + ".txt";
        const std::string text = "row file " + std::to_string(i);
        testenv::writeText(dir / name, text);
        struct stat st{};
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
        sources[i].name = targets[i].name = u16(name);
        sources[i].relativePath = targets[i].relativePath = u16(name);
        sources[i].fullPath = u16(dir / name);
        sources[i].size = text.size();
        sources[i].time = KVFILETIME::fromTicks(
            platform::fs::ticksFromUnix(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)));
        targets[i].fullPath = u16("\\\\pc\\/srv/share/" + name);
    }
    ASSERT_EQ(p2p.setWorkFolders({u16(dir.path()), u"\\\\pc\\/srv/share"}), S_OK);
    ASSERT_EQ(mgr.connectToServer(u"127.0.0.1", server.port(), 1), S_OK);
    std::int32_t accepted = 0;
    ASSERT_EQ(mgr.handshakeToServer(accepted), S_OK);
    ASSERT_EQ(accepted, 1);
    CDataIO::CopyPlan plan;
    for (int i = 0; i < kFiles; ++i) plan.emplace_back(&sources[i], &targets[i]);
    p2p.prepareCopies(plan);
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(p2p.copyItem(sources[i], targets[i], 0), S_OK) << i;
    p2p.dropPreparedCopies();
    mgr.disconnect();
    server.join();

    EXPECT_EQ(server.extraConnections, 0);
    std::map<std::string, std::size_t> putAgainAt;
    for (std::size_t k = 0; k < server.events.size(); ++k) {
        const Event& e = server.events[k];
        if (e.what == "put" && e.connection == 1) putAgainAt.emplace(e.path, k);
        if (e.what == "stamp") {
            EXPECT_EQ(e.connection, 1) << e.path << " stamped on the connection that was lost";
            EXPECT_TRUE(putAgainAt.count(e.path)) << e.path << " counted on a put of the lost connection";
        }
    }
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = "/srv/share/r" + std::to_string(i) + ".txt";
        EXPECT_EQ(putAgainAt.count(path), 1u) << path;
        EXPECT_EQ(server.bodies[path], "row file " + std::to_string(i)) << path;
        EXPECT_EQ(server.stampedTicks[path], sources[i].time.ticks()) << path;
    }
}
