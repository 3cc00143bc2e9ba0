// A connection that a failure ended is made again before the next request (the failing one
// returns at once): a new connection, the handshake and the shared-folder lock it held, so the
// requests after it go on; a server that will not have
// the client again ends the session, and every request then names the failure that ended it;
// a disconnect is never undone.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <thread>

#include "common/ResultCodes.h"
#include "net/NetFixture.h"
#include "platform/error/Win32Error.h"
#include "platform/text/Utf.h"

namespace {

using nettest::le32;
using nettest::packet;

// 112 is 0x70, so as an HRESULT this is 0x80070070. The tests look for this exact value to tell
// the first failure from whatever a later attempt meets.
const HRESULT kDiskFull = hresultFromWin32(win32::ERROR_DISK_FULL);

class Resume : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    testenv::TempDir dir;
    nettest::FakeProbe probe;
    nettest::Listener listener;
    std::thread server;
    // Members are initialised in the order they are declared, and `seams()` uses `probe`, so `mgr`
    // has to stay below it.
    CConnectionManager mgr{seams()};

    ConnectionSeams seams() {
        ConnectionSeams s = nettest::quietSeams(probe);
        s.resumePause = std::chrono::milliseconds(50);
        return s;
    }
    void TearDown() override {
        // The disconnect comes first because server threads here wait in `clientClosed` for the
        // client to go. The join is needed even after a failed assertion, since destroying a
        // joinable thread terminates the program.
        mgr.disconnect();
        if (server.joinable()) server.join();
    }
    // The packets of a handshake (answered `answer`) and a lock, as a server reads them.
    static std::vector<std::uint8_t> greet(int fd, std::uint8_t answer, bool lock) {
        // Collects what the client sent in one flat list: the handshake's type, then the lock's
        // type followed directly by the bytes of its payload.
        std::vector<std::uint8_t> types;
        nettest::RawPacket p = nettest::readPacket(fd);
        types.push_back(p.type);
        nettest::writeAll(fd, packet(PKG_HANDSHAKE_REPLY, {answer}));
        // A client that was refused sends no lock, so reading one after the answer 0 would wait
        // for a packet that never comes.
        if (lock && answer == 1) {
            p = nettest::readPacket(fd);
            types.push_back(p.type);
            types.insert(types.end(), p.payload.begin(), p.payload.end());
            nettest::writeAll(fd, packet(PKG_LOCK_SHARE_FOLDER_REPLY, {}));
        }
        return types;
    }
    // A put that the server takes whole and then fails as the disk full, ending the connection.
    static void failPut(int fd) {
        // Reads and answers must alternate just as the client's put does, or both sides wait for
        // each other.
        nettest::readPacket(fd);
        nettest::writeAll(fd, le32(0));
        nettest::readBytes(fd, 5);
        nettest::writeAll(fd, le32(0));
        // These 4 bytes are the size of the text "body" that `upFile()` writes; the two must
        // change together.
        nettest::readBytes(fd, 4);
        nettest::writeAll(fd, le32(static_cast<std::uint32_t>(kDiskFull)));
    }
    void connectAndLock() {
        // Each step waits for the server's reply, so a thread that runs `greet` with answer 1 and
        // a lock must have been started before this is called.
        ASSERT_EQ(mgr.connectToServer(u"127.0.0.1", listener.port(), 1), S_OK);
        std::int32_t accepted = 0;
        ASSERT_EQ(mgr.handshakeToServer(accepted), S_OK);
        ASSERT_EQ(accepted, 1);
        ASSERT_EQ(mgr.lockShareFolder(u"/srv/share", WIRE_DATA_FILES), S_OK);
    }
    std::u16string upFile() {
        testenv::writeText(dir / "up.bin", "body");
        return platform::fromUtf8(dir / "up.bin");
    }
    static _DUVA_SYNC_ITEM item() {
        _DUVA_SYNC_ITEM i;
        i.fullPath = u"/srv/share/old.txt";
        return i;
    }
};

} // namespace

TEST_F(Resume, AConnectionAFailureEndedIsMadeAgainWithItsHandshakeAndLock) {
    // Written by the server thread, as is `lastType`; both may be read only after the join.
    std::vector<std::uint8_t> again;
    std::uint8_t lastType = 0;
    server = std::thread([&] {
        {
            // The inner block closes the first connection before the second is accepted, so
            // everything read from then on belongs to the new one.
            platform::UniqueFd first = listener.accept();
            greet(first.get(), 1, true);
            failPut(first.get());
        }
        platform::UniqueFd second = listener.accept();
        again = greet(second.get(), 1, true);
        nettest::RawPacket p = nettest::readPacket(second.get());
        lastType = p.type;
        nettest::writeAll(second.get(), packet(PKG_DELETE_ITEM_REPLY, {}));
        nettest::clientClosed(second.get());
    });
    connectAndLock();
    // The put reports its own failure and does not reconnect. The delete that follows is what
    // makes the connection again, before its own request is sent.
    EXPECT_EQ(mgr.putFile(u"pc", upFile(), u"/srv/share/up.bin"), kDiskFull);
    EXPECT_FALSE(mgr.isConnected());
    EXPECT_EQ(mgr.deleteItem(item(), WIRE_DATA_FILES), S_OK);
    EXPECT_TRUE(mgr.isConnected());
    EXPECT_EQ(mgr.lostCause(), S_OK);
    // Lets the server's `clientClosed` return; without it the join below would wait on a client
    // that is still connected.
    mgr.disconnect();
    server.join();
    std::vector<std::uint8_t> expected = {PKG_HANDSHAKE_REQUEST, PKG_LOCK_SHARE_FOLDER_REQUEST};
    const std::vector<std::uint8_t> path = nettest::str(u"/srv/share");
    // The lock must name the same folder as before, so its encoded path is compared along with the
    // two packet types.
    expected.insert(expected.end(), path.begin(), path.end());
    EXPECT_EQ(again, expected);
    EXPECT_EQ(lastType, PKG_DELETE_ITEM_REQUEST);
}

TEST_F(Resume, AServerThatRefusesTheClientAgainEndsTheSessionNamingTheFirstFailure) {
    server = std::thread([&] {
        {
            platform::UniqueFd first = listener.accept();
            greet(first.get(), 1, true);
            failPut(first.get());
        }
        platform::UniqueFd second = listener.accept();
        // The answer 0 turns the client away, so `greet` returns after the handshake although a
        // lock was asked for.
        greet(second.get(), 0, true);
        nettest::clientClosed(second.get());
    });
    connectAndLock();
    EXPECT_EQ(mgr.putFile(u"pc", upFile(), u"/srv/share/up.bin"), kDiskFull);
    // The put lost the connection but not yet the session: a cause is recorded only once making
    // the connection again has failed.
    EXPECT_EQ(mgr.lostCause(), S_OK);
    // The code is that of the put, not one for the refusal met on the way.
    EXPECT_EQ(mgr.deleteItem(item(), WIRE_DATA_FILES), kDiskFull);
    // Besides ordering the checks, this frees `server` for the thread assigned below; assigning to
    // a joinable thread terminates the program.
    server.join();
    EXPECT_FALSE(mgr.isConnected());
    EXPECT_EQ(mgr.lostCause(), kDiskFull);
    // Nothing is tried again: every request names the failure at once.
    EXPECT_EQ(mgr.deleteItem(item(), WIRE_DATA_FILES), kDiskFull);
    EXPECT_EQ(mgr.resumeIfLost(), kDiskFull);
    // The listener is still open, so a further attempt to connect would be seen here.
    EXPECT_FALSE(listener.accept(200).valid());
    // A new connect begins anew.
    server = std::thread([&] {
        platform::UniqueFd third = listener.accept();
        greet(third.get(), 1, true);
        nettest::clientClosed(third.get());
    });
    connectAndLock();
    EXPECT_EQ(mgr.lostCause(), S_OK);
}

TEST_F(Resume, AServerThatStaysAwayIsTriedABoundedNumberOfTimes) {
    auto gone = std::make_unique<nettest::Listener>();
    const std::uint16_t port = gone->port();
    ASSERT_EQ(mgr.connectToServer(u"127.0.0.1", port, 1), S_OK);
    // The connect above has already succeeded, because the system completes TCP connections for a
    // listening socket before they are accepted. That is why no server thread is needed yet.
    platform::UniqueFd first = gone->accept();
    ASSERT_TRUE(first.valid());
    std::thread greeter([&] { greet(first.get(), 1, false); });
    std::int32_t accepted = 0;
    ASSERT_EQ(mgr.handshakeToServer(accepted), S_OK);
    greeter.join();
    // From now on its port takes every knock and answers none.
    gone.reset();
    // Takes over the port that `gone` has just released. The accepted connection `first` is
    // separate from the listener and stays usable, so the put can still fail over it.
    nettest::Listener counter(INADDR_LOOPBACK, port);
    ASSERT_TRUE(counter.valid());
    std::atomic<bool> done{false};
    std::atomic<int> tries{0};
    std::thread putter([&] { failPut(first.get()); });
    server = std::thread([&] {
        while (!done) {
            // The short wait lets the loop notice `done` when nobody knocks.
            platform::UniqueFd knock = counter.accept(100);
            if (!knock.valid()) continue;
            ++tries;
            ::shutdown(knock.get(), SHUT_RDWR);
        }
    });
    EXPECT_EQ(mgr.putFile(u"pc", upFile(), u"/srv/share/up.bin"), kDiskFull);
    putter.join();
    EXPECT_EQ(mgr.resumeIfLost(), kDiskFull);
    done = true;
    server.join();
    // Read after the join, so the count is final. It covers the put as well, which shows that the
    // put made no attempt of its own.
    EXPECT_EQ(tries.load(), CConnectionManager::kResumeTries);
    EXPECT_EQ(mgr.lostCause(), kDiskFull);
    EXPECT_EQ(mgr.deleteItem(item(), WIRE_DATA_FILES), kDiskFull);
}

TEST_F(Resume, ADisconnectIsNeverUndone) {
    server = std::thread([&] {
        platform::UniqueFd first = listener.accept();
        greet(first.get(), 1, true);
        nettest::clientClosed(first.get());
    });
    connectAndLock();
    mgr.disconnect();
    server.join();
    // A chosen disconnect gives the not-a-socket code and leaves `lostCause()` at `S_OK`, since no
    // failure ended the session.
    EXPECT_EQ(mgr.deleteItem(item(), WIRE_DATA_FILES), hresultFromWin32(win32::WSAENOTSOCK));
    EXPECT_FALSE(listener.accept(200).valid());
    EXPECT_EQ(mgr.lostCause(), S_OK);
}
