// The raw exchange of puts and gets: the bytes of each step, whole bodies through the real
// client and server halves, and transfers cut off in the middle.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

#include "common/ResultCodes.h"
#include "net/NetworkHelper.h"
#include "net/PipelinedPuts.h"
#include "net/ScriptedServer.h"
#include "platform/fs/FileOps.h"
#include "platform/net/FaultSocket.h"
#include "platform/net/MemoryPipe.h"
#include "platform/text/Utf.h"
#include "support/NetTestSupport.h"
#include "support/TestEnv.h"
#include "support/TestText.h"
#include "wire/DataPacker.h"
#include "wire/Package.h"
#include "wire/PackageTypes.h"

namespace {

using nettest::le32;

using testenv::u16;

std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> v(size);
    for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<std::uint8_t>((i * 31 + seed) ^ (i >> 9));
    return v;
}

// Names in a folder that are temp files of a transfer.
std::vector<std::string> tempsIn(const std::string& folder) {
    std::vector<std::string> found;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name).rfind(".duva-tmp-", 0) == 0) found.push_back(e->d_name);
        ::closedir(d);
    }
    return found;
}

// The payload of a put or get: the path in UTF-16LE with its zero.
std::vector<std::uint8_t> widePath(const std::string& path) {
    std::vector<std::uint8_t> b;
    for (char c : path) {
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(0);
    }
    b.push_back(0);
    b.push_back(0);
    return b;
}

struct Fixture {
    testenv::TempDir dir;
    nettest::FakeProbe probe;
};

TEST(RawExchange, EmptyFileTravelsAsSizeZeroWithoutBody) {
    Fixture f;
    testenv::writeBytes(f.dir / "empty", {});
    auto ends = nettest::socketPair();
    WireEndpoint ep{*ends.local, f.probe};
    std::vector<std::uint8_t> seen;
    std::thread server([&] {
        int fd = ends.peer.get();
        seen = nettest::readBytes(fd, 13 + widePath("/srv/e").size());
        nettest::writeAll(fd, le32(0));
        auto size = nettest::readBytes(fd, 5);
        seen.insert(seen.end(), size.begin(), size.end());
        nettest::writeAll(fd, le32(0));
        nettest::writeAll(fd, le32(5));
    });
    bool intact = false;
    EXPECT_EQ(NetworkHelper::sendFile(u16(f.dir / "empty"), ep, u"/srv/e", intact), S_OK);
    server.join();
    auto expected = nettest::packet(PKG_PUT_FILE_REQUEST, widePath("/srv/e"));
    auto size = testenv::hexBytes("00 00 00 00 00");
    expected.insert(expected.end(), size.begin(), size.end());
    EXPECT_EQ(seen, expected);
    // No body followed the size.
    ::shutdown(ends.peer.get(), SHUT_WR);
    EXPECT_TRUE(nettest::readToEnd(ends.peer.get(), 300).empty());

    // And a get of an empty file makes an empty file.
    auto ends2 = nettest::socketPair();
    WireEndpoint ep2{*ends2.local, f.probe};
    std::thread server2([&] {
        int fd = ends2.peer.get();
        nettest::readBytes(fd, 13 + widePath("/srv/e").size());
        nettest::writeAll(fd, le32(0));
        nettest::writeAll(fd, testenv::hexBytes("00 00 00 00 00"));
        EXPECT_EQ(nettest::readBytes(fd, 4), le32(5));
    });
    std::u16string written;
    EXPECT_EQ(NetworkHelper::getFile(u"/srv/e", ep2, u16(f.dir / "got"), {}, written, intact), S_OK);
    server2.join();
    EXPECT_EQ(written, u16(f.dir / "got"));
    EXPECT_TRUE(testenv::exists(f.dir / "got"));
    EXPECT_TRUE(testenv::readBytes(f.dir / "got").empty());
}

TEST(RawExchange, OneMebibyteBothWaysThroughTheRealHalves) {
    Fixture f;
    auto body = pattern(1 << 20, 3);
    testenv::writeBytes(f.dir / "up.bin", body);
    testenv::makeDirs(f.dir / "srv");
    testenv::writeBytes(f.dir / "srv/old.bin", {1, 2, 3});

    auto [client, server] = platform::net::makeMemoryPipe(64 * 1024);
    nettest::FakeProbe serverProbe;
    WireEndpoint c{*client, f.probe}, s{*server, serverProbe};
    std::thread peer([&] {
        _PACKAGE pkg;
        HRESULT r = 0;
        ASSERT_EQ(NetworkHelper::recvPackage(pkg, s, r, NetworkHelper::kNoLimit), S_OK);
        ASSERT_EQ(pkg.type, PKG_PUT_FILE_REQUEST);
        EXPECT_EQ(NetworkHelper::serveUpload(s, u16(f.dir / "srv/old.bin")), S_OK);
        ASSERT_EQ(NetworkHelper::recvPackage(pkg, s, r, NetworkHelper::kNoLimit), S_OK);
        ASSERT_EQ(pkg.type, PKG_GET_FILE_REQUEST);
        EXPECT_EQ(NetworkHelper::serveDownload(u16(f.dir / "srv/old.bin"), s), S_OK);
    });
    bool intact = false;
    EXPECT_EQ(NetworkHelper::sendFile(u16(f.dir / "up.bin"), c, u"ignored", intact), S_OK);
    std::u16string written;
    EXPECT_EQ(NetworkHelper::getFile(u"ignored", c, u16(f.dir / "down.bin"), {}, written, intact), S_OK);
    peer.join();
    EXPECT_EQ(testenv::readBytes(f.dir / "srv/old.bin"), body);
    EXPECT_EQ(testenv::readBytes(f.dir / "down.bin"), body);
    EXPECT_TRUE(tempsIn(f.dir.path()).empty());
    EXPECT_TRUE(tempsIn(f.dir / "srv").empty());
}

TEST(RawExchange, MissingFileIsRefusedInTheFirstWordAndLeavesNoFile) {
    Fixture f;
    auto ends = nettest::socketPair();
    nettest::FakeProbe serverProbe;
    auto server = std::move(ends.peer);
    std::unique_ptr<platform::net::PosixSocket> serverSocket;
    ASSERT_EQ(platform::net::PosixSocket::adopt(server.release(), serverSocket), 0);
    WireEndpoint c{*ends.local, f.probe}, s{*serverSocket, serverProbe};
    std::thread peer([&] {
        _PACKAGE pkg;
        HRESULT r = 0;
        ASSERT_EQ(NetworkHelper::recvPackage(pkg, s, r, NetworkHelper::kNoLimit), S_OK);
        EXPECT_EQ(NetworkHelper::serveDownload(u16(f.dir / "nothing-here"), s), S_OK);
        // The connection is still in step: the next request is served.
        ASSERT_EQ(NetworkHelper::recvPackage(pkg, s, r, NetworkHelper::kNoLimit), S_OK);
        EXPECT_EQ(pkg.type, PKG_GET_RESTORE_ROOT_REQUEST);
    });
    bool intact = false;
    std::u16string written;
    EXPECT_EQ(NetworkHelper::getFile(u"x", c, u16(f.dir / "local"), {}, written, intact), E_FILE_NOT_FOUND);
    EXPECT_TRUE(intact);
    EXPECT_EQ(NetworkHelper::sendPackage(c, PKG_GET_RESTORE_ROOT_REQUEST, nullptr, 0), S_OK);
    peer.join();
    EXPECT_FALSE(testenv::exists(f.dir / "local"));
    EXPECT_TRUE(tempsIn(f.dir.path()).empty());
}

TEST(RawExchange, PeerGoneMidBodyLeavesTheOldFileAndNoTemp) {
    Fixture f;
    const auto old = pattern(3000, 9);
    const auto body = pattern(1 << 20, 1);

    // Get: the server sends a tenth of the body and goes.
    testenv::writeBytes(f.dir / "target", old);
    {
        auto ends = nettest::socketPair();
        WireEndpoint c{*ends.local, f.probe};
        std::thread server([&] {
            int fd = ends.peer.get();
            nettest::readBytes(fd, 13 + widePath("s").size());
            nettest::writeAll(fd, le32(0));
            nettest::writeAll(fd, testenv::hexBytes("00 00 10 00 00"));
            nettest::writeAll(fd, body.data(), body.size() / 10);
            ::shutdown(fd, SHUT_RDWR);
        });
        bool intact = true;
        std::u16string written;
        EXPECT_EQ(NetworkHelper::getFile(u"s", c, u16(f.dir / "target"), {}, written, intact), E_NET_CLOSED);
        server.join();
        EXPECT_FALSE(intact);
        EXPECT_EQ(testenv::readBytes(f.dir / "target"), old);
        EXPECT_TRUE(tempsIn(f.dir.path()).empty());
    }
    // Put: the client sends a tenth of the body and goes; the server keeps its old file.
    {
        auto ends = nettest::socketPair();
        nettest::FakeProbe serverProbe;
        WireEndpoint s{*ends.local, serverProbe};
        std::thread client([&] {
            int fd = ends.peer.get();
            EXPECT_EQ(nettest::readBytes(fd, 4), le32(0));
            nettest::writeAll(fd, testenv::hexBytes("00 00 10 00 00"));
            EXPECT_EQ(nettest::readBytes(fd, 4), le32(0));
            nettest::writeAll(fd, body.data(), body.size() / 10);
            ::shutdown(fd, SHUT_RDWR);
        });
        EXPECT_EQ(NetworkHelper::serveUpload(s, u16(f.dir / "target")), E_NET_CLOSED);
        client.join();
        EXPECT_EQ(testenv::readBytes(f.dir / "target"), old);
        EXPECT_TRUE(tempsIn(f.dir.path()).empty());
    }
}

TEST(RawExchange, AGetWhoseTargetCannotBeReplacedTellsTheServerAndKeepsTheTarget) {
    Fixture f;
    testenv::makeDirs(f.dir / "srv");
    testenv::writeBytes(f.dir / "srv/file", pattern(9000, 4));
    testenv::writeBytes(f.dir / "locked", {7, 7, 7});
    ASSERT_EQ(::chmod((f.dir / "locked").c_str(), 0444), 0);
    auto [client, server] = platform::net::makeMemoryPipe(4096);
    nettest::FakeProbe serverProbe;
    WireEndpoint c{*client, f.probe}, s{*server, serverProbe};
    HRESULT served = S_OK;
    std::thread peer([&] {
        _PACKAGE pkg;
        HRESULT r = 0;
        ASSERT_EQ(NetworkHelper::recvPackage(pkg, s, r, NetworkHelper::kNoLimit), S_OK);
        served = NetworkHelper::serveDownload(u16(f.dir / "srv/file"), s);
    });
    bool intact = true;
    std::u16string written;
    EXPECT_EQ(NetworkHelper::getFile(u"x", c, u16(f.dir / "locked"), {}, written, intact), E_ACCESSDENIED);
    peer.join();
    // The whole body was read, so the server heard the failure in place of "done".
    EXPECT_EQ(served, E_ACCESSDENIED);
    EXPECT_FALSE(intact);
    EXPECT_EQ(testenv::readBytes(f.dir / "locked"), (std::vector<std::uint8_t>{7, 7, 7}));
    EXPECT_TRUE(tempsIn(f.dir.path()).empty());
}

TEST(RawExchange, LargeFilesGoInPiecesAboveTheThreshold) {
    Fixture f;
    auto body = pattern(200 * 1024, 5);
    testenv::writeBytes(f.dir / "f", body);
    for (std::uint64_t threshold : {std::uint64_t{64 * 1024}, NetworkHelper::kTransmitFileLimit}) {
        auto ends = nettest::socketPair();
        platform::net::FaultSocket counted(std::move(ends.local), {});
        WireEndpoint ep{counted, f.probe};
        std::vector<std::uint8_t> got;
        std::thread reader([&] { got = nettest::readBytes(ends.peer.get(), body.size()); });
        platform::fs::UniqueFd fd;
        ASSERT_EQ(platform::fs::openFile(u16(f.dir / "f"), true, false, platform::fs::OpenDisposition::OpenExisting, fd),
                  S_OK);
        EXPECT_EQ(NetworkHelper::transmitFile(fd.get(), ep, body.size(), threshold), S_OK);
        reader.join();
        EXPECT_EQ(got, body);
        EXPECT_EQ(counted.bytesSent(), body.size());
        EXPECT_EQ(counted.bytesSentFromFile(), threshold > body.size() ? body.size() : 0u) << threshold;
    }
}

TEST(RawExchange, ShorterFileThanAnnouncedFailsInsteadOfDesynchronising) {
    Fixture f;
    testenv::writeBytes(f.dir / "f", pattern(1000, 2));
    for (std::uint64_t threshold : {std::uint64_t{10}, NetworkHelper::kTransmitFileLimit}) {
        auto ends = nettest::socketPair();
        WireEndpoint ep{*ends.local, f.probe};
        platform::fs::UniqueFd fd;
        ASSERT_EQ(platform::fs::openFile(u16(f.dir / "f"), true, false, platform::fs::OpenDisposition::OpenExisting, fd),
                  S_OK);
        EXPECT_EQ(NetworkHelper::transmitFile(fd.get(), ep, 5000, threshold), hresultFromWin32(win32::ERROR_HANDLE_EOF));
    }
}

TEST(RawExchange, OnlyTheExpectedAcknowledgementIsGood) {
    Fixture f;
    struct Row {
        std::int32_t sent;
        std::int32_t expected;
        HRESULT result;
    } rows[] = {
        {0, RAW_ACK_READY, S_OK},
        {5, RAW_ACK_DONE, S_OK},
        {5, RAW_ACK_READY, E_FAIL},
        {1, RAW_ACK_READY, E_FAIL},
        {0, RAW_ACK_DONE, E_FAIL},
        {7, RAW_ACK_DONE, E_FAIL},
        {static_cast<std::int32_t>(0x80070005u), RAW_ACK_READY, E_ACCESSDENIED},
        {-1, RAW_ACK_DONE, static_cast<HRESULT>(-1)},
    };
    for (const Row& r : rows) {
        auto ends = nettest::socketPair();
        WireEndpoint ep{*ends.local, f.probe};
        nettest::writeAll(ends.peer.get(), le32(static_cast<std::uint32_t>(r.sent)));
        EXPECT_EQ(NetworkHelper::recvAck(ep, r.expected), r.result) << r.sent << " for " << r.expected;
    }

    // In a put, a refusal in the first word leaves the connection in step; a stray value does not.
    testenv::writeBytes(f.dir / "f", {1});
    for (std::int32_t first : {static_cast<std::int32_t>(0x80070005u), 3}) {
        auto ends = nettest::socketPair();
        WireEndpoint ep{*ends.local, f.probe};
        std::thread server([&] {
            nettest::readBytes(ends.peer.get(), 13 + widePath("p").size());
            nettest::writeAll(ends.peer.get(), le32(static_cast<std::uint32_t>(first)));
        });
        bool intact = false;
        HRESULT hr = NetworkHelper::sendFile(u16(f.dir / "f"), ep, u"p", intact);
        server.join();
        EXPECT_EQ(hr, first < 0 ? E_ACCESSDENIED : E_FAIL);
        EXPECT_EQ(intact, first < 0);
    }
}

TEST(RawExchange, SizesAboveFortyBitsAreRefusedNotCut) {
    Fixture f;
    auto ends = nettest::socketPair();
    WireEndpoint ep{*ends.local, f.probe};
    EXPECT_EQ(NetworkHelper::sendFileSize(ep, 1ull << 40), hresultFromWin32(win32::ERROR_FILE_TOO_LARGE));
    ASSERT_EQ(NetworkHelper::sendFileSize(ep, (1ull << 40) - 1), S_OK);
    EXPECT_EQ(nettest::readBytes(ends.peer.get(), 5), testenv::hexBytes("FF FF FF FF FF"));
    nettest::writeAll(ends.peer.get(), testenv::hexBytes("01 02 03 04 05"));
    std::uint64_t size = 0;
    ASSERT_EQ(NetworkHelper::recvFileSize(size, ep), S_OK);
    EXPECT_EQ(size, 0x0504030201ull);
}

} // namespace

namespace {

// Opens `path` to send; its second opening (the look at the file once it was read) finds it
// grown by a byte, as a writer meanwhile leaves it.
NetworkHelper::SourceOpener grownOnSecondOpen(const std::string& path, int& calls) {
    return [path, &calls](platform::UniqueFd& fd) {
        if (++calls == 2) {
            const int w = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (w < 0 || ::write(w, "+", 1) != 1) ADD_FAILURE() << "could not grow " << path;
            if (w >= 0) ::close(w);
        }
        return platform::fs::openFile(u16(path), true, false, platform::fs::OpenDisposition::OpenExisting, fd);
    };
}

} // namespace

// A small body goes whole in one write with its size, read before anything of it is sent: a
// source that changed while it was read is not sent at all (the put fails as changed, out of
// step, for its connection to end), where a large one would stop short of its last piece.
TEST(OneState, ASmallUploadChangedWhileReadSendsNoByteOfItsBody) {
    Fixture f;
    testenv::writeBytes(f.dir / "src.bin", pattern(100, 4));
    auto ends = nettest::socketPair();
    WireEndpoint c{*ends.local, f.probe};
    std::vector<std::uint8_t> after;
    std::thread server([&] {
        const int fd = ends.peer.get();
        EXPECT_EQ(nettest::readPacket(fd).type, PKG_PUT_FILE_REQUEST);
        nettest::writeAll(fd, le32(0));
        // Whatever comes before the client ends the connection (bounded, for a client that waits).
        after = nettest::readToEnd(fd, 3000);
        ::shutdown(fd, SHUT_RDWR);
    });
    int calls = 0;
    bool intact = true;
    EXPECT_EQ(NetworkHelper::sendFileFrom(grownOnSecondOpen(f.dir / "src.bin", calls), c, u"p", intact),
              NetworkHelper::sourceChanged());
    EXPECT_FALSE(intact);
    ends.local.reset();
    server.join();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(after.empty()) << after.size() << " bytes sent";
}

// In a row of puts, a small file that changed while it was read ahead is left out (its job not
// put, for its caller to make in its turn); the row goes on in step with the next file.
TEST(OneState, ARowLeavesOutASmallFileChangedWhileReadAheadAndStaysInStep) {
    Fixture f;
    testenv::writeBytes(f.dir / "busy.bin", pattern(100, 5));
    const auto calm = pattern(200, 6);
    testenv::writeBytes(f.dir / "calm.bin", calm);
    auto ends = nettest::socketPair();
    WireEndpoint c{*ends.local, f.probe};
    std::vector<std::uint8_t> path, size, body, rest;
    std::thread server([&] {
        const int fd = ends.peer.get();
        nettest::RawPacket p = nettest::readPacket(fd);
        path = p.payload;
        nettest::writeAll(fd, le32(0));
        size = nettest::readBytes(fd, 5);
        nettest::writeAll(fd, le32(0));
        body = nettest::readBytes(fd, calm.size());
        nettest::writeAll(fd, le32(5));
        rest = nettest::readToEnd(fd, 3000);
        ::shutdown(fd, SHUT_RDWR);
    });
    int calls = 0;
    std::vector<PutJob> jobs(2);
    jobs[0].open = grownOnSecondOpen(f.dir / "busy.bin", calls);
    jobs[0].serverPath = u"busy";
    jobs[1].open = NetworkHelper::fileAt(u16(f.dir / "calm.bin"));
    jobs[1].serverPath = u"calm";
    bool intact = false;
    EXPECT_EQ(PipelinedPuts(c).run(jobs, intact), S_OK);
    EXPECT_TRUE(intact);
    ends.local.reset();
    server.join();
    EXPECT_EQ(jobs[0].result, S_FALSE);
    EXPECT_EQ(jobs[1].result, S_OK);
    EXPECT_EQ(path, widePath("calm"));
    EXPECT_EQ(size, testenv::hexBytes("C8 00 00 00 00"));
    EXPECT_EQ(body, calm);
    EXPECT_TRUE(rest.empty());
}

// The first word, size and small body of a download go in one write, once the file was read
// and looked at again: a name that leads to another file by then (another put replaced it)
// sends nothing, and the server's half fails as changed, to end the connection.
TEST(OneState, ASmallDownloadWhoseNameWasReplacedSendsNothing) {
    Fixture f;
    testenv::makeDirs(f.dir / "srv");
    testenv::writeBytes(f.dir / "srv/file", pattern(100, 7));
    testenv::writeBytes(f.dir / "srv/newer", pattern(90, 8));
    platform::fs::UniqueFd folder(::open((f.dir / "srv").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    platform::fs::UniqueFd file(::open((f.dir / "srv/file").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(folder.valid() && file.valid());
    ASSERT_EQ(::rename((f.dir / "srv/newer").c_str(), (f.dir / "srv/file").c_str()), 0);
    auto ends = nettest::socketPair();
    nettest::FakeProbe serverProbe;
    WireEndpoint s{*ends.local, serverProbe};
    std::vector<std::uint8_t> got;
    std::thread client([&] {
        got = nettest::readToEnd(ends.peer.get(), 3000);
        ::shutdown(ends.peer.get(), SHUT_RDWR);
    });
    EXPECT_EQ(NetworkHelper::serveDownloadFrom(file.get(), s, NetworkHelper::stillAt(folder.get(), u"file")),
              NetworkHelper::sourceChanged());
    ends.local.reset();
    client.join();
    EXPECT_TRUE(got.empty()) << got.size() << " bytes sent";
}

// A listing sent as it is packed is the very packet a whole buffer would give, over many
// pieces, and a large one sends its payload without copying it beside its header.
TEST(StreamedListing, IsTheSamePacketAsOnePackedWhole) {
    nettest::FakeProbe probe, peerProbe;
    for (int files : {0, 3, 20000}) {
        SyncItemList tree;
        _DUVA_SYNC_ITEM folder;
        folder.kind = 1;
        folder.relativePath = u"d";
        folder.name = u"d";
        folder.fullPath = u"/srv/share/d";
        for (int i = 0; i < files; ++i) {
            _DUVA_SYNC_ITEM file;
            file.name = u"f" + u16(std::to_string(i)) + u".txt";
            file.relativePath = u"d/" + file.name.str();
            file.fullPath = u"/srv/share/d/" + file.name.str();
            file.size = static_cast<std::uint64_t>(i);
            folder.children.push_back(file);
        }
        tree.push_back(folder);
        CDataPacker whole;
        ASSERT_EQ(whole.packItemTree(tree, u"/srv/share", u"/asked"), S_OK);
        const std::vector<std::uint8_t> expected = encodePackage(PKG_ITEM_LIST_REPLY, whole.data(), whole.length());

        auto [client, server] = platform::net::makeMemoryPipe(64 * 1024);
        WireEndpoint c{*client, probe}, s{*server, peerProbe};
        std::vector<std::uint8_t> got;
        std::thread reader([&] {
            std::uint8_t piece[65536];
            while (got.size() < expected.size()) {
                std::size_t n = 0;
                if (FAILED(NetworkHelper::recvBuffer(NetworkHelper::kNoLimit, c, piece, sizeof piece, n)) || n == 0) return;
                got.insert(got.end(), piece, piece + n);
            }
        });
        EXPECT_EQ(NetworkHelper::sendItemTree(s, PKG_ITEM_LIST_REPLY, tree,
                                              CDataPacker::itemTreeBytes(tree, u"/srv/share", u"/asked"), u"/srv/share",
                                              u"/asked"),
                  S_OK)
            << files;
        reader.join();
        EXPECT_EQ(got, expected) << files;
    }
    // A length that is not the records' own is refused as out of step.
    auto [client, server] = platform::net::makeMemoryPipe(64 * 1024);
    WireEndpoint s{*server, peerProbe};
    SyncItemList one(1);
    EXPECT_EQ(NetworkHelper::sendItemTree(s, PKG_ITEM_LIST_REPLY, one, CDataPacker::itemTreeBytes(one) + 1), E_FAIL);
}

// A get received ahead keeps at most what was listed: a longer body is read whole, answered
// "done" and not written, so the connection goes on in step.
TEST(RawExchange, ABodyLongerThanItMayBeIsReadButNotWritten) {
    Fixture f;
    auto ends = nettest::socketPair();
    WireEndpoint c{*ends.local, f.probe};
    const std::vector<std::uint8_t> body = pattern(5000, 7);
    std::vector<std::uint8_t> answers;
    std::thread server([&] {
        const int fd = ends.peer.get();
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(nettest::readPacket(fd).type, PKG_GET_FILE_REQUEST);
            std::vector<std::uint8_t> out = le32(0);
            for (int i = 0; i < 5; ++i) out.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i)));
            out.insert(out.end(), body.begin(), body.end());
            nettest::writeAll(fd, out);
            const auto word = nettest::readBytes(fd, 4);
            answers.insert(answers.end(), word.begin(), word.end());
        }
    });
    const int kept = ::open((f.dir / "kept").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(kept, 0);
    std::uint64_t size = 0;
    bool intact = false;
    EXPECT_EQ(NetworkHelper::getFileBody(u"/srv/big", c, kept, body.size() - 1, size, intact),
              hresultFromWin32(win32::ERROR_FILE_TOO_LARGE));
    EXPECT_TRUE(intact);
    EXPECT_EQ(size, body.size());
    struct stat st{};
    ASSERT_EQ(::fstat(kept, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // The next get on the same connection is whole.
    EXPECT_EQ(NetworkHelper::getFileBody(u"/srv/big", c, kept, body.size(), size, intact), S_OK);
    ::close(kept);
    server.join();
    EXPECT_EQ(testenv::readBytes(f.dir / "kept"), body);
    std::vector<std::uint8_t> twoDone = le32(5);
    const auto done = le32(5);
    twoDone.insert(twoDone.end(), done.begin(), done.end());
    EXPECT_EQ(answers, twoDone);
}
