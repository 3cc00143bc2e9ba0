// Small uploads made ahead in rows, against a scripted server: thousands of them go on the run's
// one connection (a second one would make a server ask its user about the client again), each
// file put whole and stamped after its put, and a download planned between them is a barrier
// that no row passes.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/stat.h>

#include <map>
#include <thread>

#include "dataio/remote/P2PDorvik.h"
#include "net/NetFixture.h"
#include "platform/fs/FileTime.h"
#include "platform/text/Utf.h"

namespace {

using nettest::le32;
using nettest::readBytes;
using nettest::writeAll;

std::u16string u16(const std::string& s) { return platform::fromUtf8(s); }

// What the server was asked, in order: "put", "get" or "stamp", the path, and on which
// connection (0 the first).
struct Event {
    std::string what, path;
    int connection = 0;
};

// Serves handshakes, puts, gets and stamps on the first connection; any further connection is
// counted and closed at once. With `dropAtPut` n, the first connection ends once the body of
// its n-th put is in, before that put's "done", and the next one (a resume) is served instead.
class RowServer {
public:
    explicit RowServer(int dropAtPut = 0) : dropAtPut_(dropAtPut), thread_([this] { run(); }) {}
    ~RowServer() { join(); }
    std::uint16_t port() const { return listener_.port(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

    std::vector<Event> events;
    std::map<std::string, std::string> bodies;              // put path -> body
    std::map<std::string, std::uint64_t> stampedTicks;      // stamp path -> time
    int extraConnections = 0;
    std::string downloadBody = "from the server";

private:
    static std::string pathOf(const std::vector<std::uint8_t>& payload) {
        std::u16string path;
        for (std::size_t i = 0; i + 1 < payload.size(); i += 2) {
            const char16_t c = static_cast<char16_t>(payload[i] | payload[i + 1] << 8);
            if (c == 0) break;
            path.push_back(c);
        }
        return platform::toUtf8(path);
    }
    // One request on the connection; false when the client is gone or asked something else.
    bool serveOne(int fd) {
        nettest::RawPacket p = nettest::readPacket(fd);
        if (!p.ok) return false;
        if (p.type == PKG_PUT_FILE_REQUEST) {
            const std::string path = pathOf(p.payload);
            writeAll(fd, le32(0));
            const std::vector<std::uint8_t> size = readBytes(fd, 5);
            if (size.size() != 5) return false;
            std::uint64_t n = 0;
            for (int i = 4; i >= 0; --i) n = n << 8 | size[i];
            writeAll(fd, le32(0));
            const std::vector<std::uint8_t> body = readBytes(fd, n);
            if (body.size() != n) return false;
            if (++puts_ == dropAtPut_) return false;
            events.push_back({"put", path, connection_});
            bodies[path] = std::string(body.begin(), body.end());
            return writeAll(fd, le32(5));
        }
        if (p.type == PKG_GET_FILE_REQUEST) {
            events.push_back({"get", pathOf(p.payload), connection_});
            std::vector<std::uint8_t> out = le32(0);
            for (int i = 0; i < 5; ++i) out.push_back(static_cast<std::uint8_t>(downloadBody.size() >> (8 * i)));
            out.insert(out.end(), downloadBody.begin(), downloadBody.end());
            writeAll(fd, out);
            return readBytes(fd, 4) == le32(5);
        }
        if (p.type == PKG_HANDSHAKE_REQUEST) return writeAll(fd, nettest::packet(PKG_HANDSHAKE_REPLY, {1}));
        if (p.type == PKG_SET_FILE_WRITE_TIME_REQUEST) {
            CPayloadReader in(p.payload);
            _DUVA_SYNC_ITEM item;
            if (FAILED(CDataPacker::unpackItem(in, item))) return false;
            const std::string path = platform::toUtf8(item.fullPath.str());
            events.push_back({"stamp", path, connection_});
            stampedTicks[path] = item.time.ticks();
            return writeAll(fd, nettest::packet(PKG_SET_FILE_WRITE_TIME_REPLY, {}));
        }
        ADD_FAILURE() << "unexpected request " << int(p.type);
        return false;
    }
    void run() {
        nettest::UniqueFd client = listener_.accept(20000);
        if (!client.valid()) return;
        // Its small answers go at once, as the server's do.
        int one = 1;
        ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        for (;;) {
            pollfd both[2] = {{listener_.fd(), POLLIN, 0}, {client.get(), POLLIN, 0}};
            if (::poll(both, 2, 20000) <= 0) return;
            if (both[0].revents & POLLIN) {
                if (listener_.accept(0).valid()) ++extraConnections;
                continue;
            }
            if (serveOne(client.get())) continue;
            if (connection_ > 0 || puts_ < dropAtPut_ || dropAtPut_ == 0) return;
            client = nettest::UniqueFd();   // the client sees its connection end
            client = listener_.accept(20000);
            if (!client.valid()) return;
            ++connection_;
            ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
    }

    const int dropAtPut_;
    int puts_ = 0;
    int connection_ = 0;
    nettest::Listener listener_;
    std::thread thread_;
};

class UploadsAheadRows : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    nettest::FakeProbe probe;
    RowServer server;
    CConnectionManager mgr{nettest::quietSeams(probe)};
    testenv::TempDir dir;
    CP2PDorvik p2p{&mgr};
};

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
    // Each file put whole, then stamped with its source's time; the download after every put
    // planned before it and before every one planned after it.
    std::map<std::string, std::size_t> putAt, stampAt;
    std::size_t getAt = SIZE_MAX;
    for (std::size_t k = 0; k < server.events.size(); ++k) {
        const Event& e = server.events[k];
        if (e.what == "put") {
            EXPECT_TRUE(putAt.emplace(e.path, k).second) << e.path << " put twice";
        }
        if (e.what == "stamp") stampAt.emplace(e.path, k);
        if (e.what == "get") getAt = k;
    }
    ASSERT_NE(getAt, SIZE_MAX) << "the download was never asked for";
    ASSERT_EQ(putAt.size(), static_cast<std::size_t>(kUploads));
    for (int i = 0; i <= kUploads; ++i) {
        if (i == kDownloadAt) continue;
        const std::string path = platform::toUtf8(targets[i].fullPath.str()).substr(std::string("\\\\pc\\").size());
        ASSERT_EQ(putAt.count(path), 1u) << path;
        EXPECT_EQ(server.bodies[path], testenv::readText(dir / platform::toUtf8(sources[i].name.str()))) << path;
        ASSERT_EQ(stampAt.count(path), 1u) << path;
        EXPECT_GT(stampAt[path], putAt[path]) << path;
        EXPECT_EQ(server.stampedTicks[path], sources[i].time.ticks()) << path;
        EXPECT_EQ(putAt[path] < getAt, i < kDownloadAt) << path;
        EXPECT_EQ(stampAt[path] < getAt, i < kDownloadAt) << path;
    }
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
