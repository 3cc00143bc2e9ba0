// The handshake and the identity file it rests on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/ResultCodes.h"
#include "net/NetFixture.h"
#include "platform/text/Utf.h"

namespace {

using nettest::le32;
using nettest::packet;
using nettest::payloadOf;

// Fixture for a client that talks to a scripted server: the script handed to server.serve plays
// the server while the test calls the manager. shake() runs one whole exchange and hands back the
// last 16 bytes of the request, which the tests compare with the second half of User.hst or search
// for in the log.
class Handshake : public nettest::ManagerFixture {
protected:
    std::string folder() const { return home.dataHome() + "/BRIMVALE/Duvanel/2.0/Host"; }
    std::string identity() const { return folder() + "/User.hst"; }

    // One handshake answered with `answer`; returns the GUID the request carried.
    std::vector<std::uint8_t> shake(std::uint8_t answer, std::int32_t* accepted = nullptr) {
        std::vector<std::uint8_t> request;
        server.serve([&](int fd) {
            request = nettest::readPacket(fd).payload;
            nettest::writeAll(fd, packet(PKG_HANDSHAKE_REPLY, {answer}));
        });
        connect();
        // Starts at -1, which is neither of the answers used here, so a handshake that leaves it
        // untouched shows up in the caller's check.
        std::int32_t got = -1;
        EXPECT_EQ(mgr.handshakeToServer(got), S_OK);
        // The script fills `request` through a reference, so it may be read only after join().
        server.join();
        if (accepted) *accepted = got;
        const auto names = payloadOf([](CDataPacker& p) {
            p.packString(u"PC1");
            p.packString(u"ann");
        });
        // The size is compared first: it keeps std::equal inside the request and makes end() - 16
        // valid below. The request must be the two packed names followed by exactly 16 more bytes.
        if (request.size() != names.size() + 16 || !std::equal(names.begin(), names.end(), request.begin())) {
            ADD_FAILURE() << "request does not start with the names";
            return {};
        }
        return std::vector<std::uint8_t>(request.end() - 16, request.end());
    }
};

TEST_F(Handshake, FirstHandshakeMakesThePrivateIdentityFileAndLaterOnesSendTheSameGuid) {
    std::int32_t accepted = -1;
    auto first = shake(1, &accepted);
    EXPECT_EQ(accepted, 1);
    auto file = testenv::readBytes(identity());
    // 16 bytes of tag and 16 of GUID. The second half must equal what was sent, so the file holds
    // the GUID in the same byte order as the request.
    ASSERT_EQ(file.size(), 32u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 16),
              testenv::hexBytes("44 00 56 00 55 00 47 00 55 00 49 00 44 00 0A 00"));
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 16, file.end()), first);
    // A version-4 GUID in its memory layout: Data3's high nibble and Data4[0]'s variant bits.
    EXPECT_EQ(first[7] >> 4, 4);
    // The mask keeps the top two bits, which must be 10: 0x80 to 0xBF pass, 0xC0 does not.
    EXPECT_EQ(first[8] & 0xC0, 0x80);
    struct stat st{};
    ASSERT_EQ(::stat(identity().c_str(), &st), 0);
    // st_mode also carries the file type, so the mask leaves just the permission bits: owner only,
    // for the file and for its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_EQ(shake(1), first);
}

TEST_F(Handshake, AFileWithAnotherTagOrCutShortGivesANewIdentity) {
    auto original = shake(1);
    // Each case damages the file that the round before it left behind, so every round begins with
    // a valid identity.
    struct Case {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"wrong tag", [&] {
             // One byte of the tag changes while the length and the GUID stay intact, so the tag
             // alone must cause the rejection.
             auto bytes = testenv::readBytes(identity());
             bytes[0] = 'X';
             testenv::writeBytes(identity(), bytes);
         }},
        {"cut at 20 bytes", [&] {
             auto bytes = testenv::readBytes(identity());
             // Keeps the whole tag and 4 of the 16 GUID bytes, so a check of the tag alone would
             // not notice the damage.
             bytes.resize(20);
             testenv::writeBytes(identity(), bytes);
         }},
        {"empty", [&] { testenv::writeBytes(identity(), {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        auto next = shake(1);
        EXPECT_NE(next, original);
        auto file = testenv::readBytes(identity());
        ASSERT_EQ(file.size(), 32u);
        EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 16, file.end()), next);
        // The next round must differ from the identity just made, not from the very first one.
        original = next;
    }
}

TEST_F(Handshake, RefusalIsAnAnswerNotAFailure) {
    std::int32_t accepted = -1;
    // shake() itself expects S_OK, so a 0 from the server comes back through `accepted` and not as
    // an error code.
    shake(0, &accepted);
    EXPECT_EQ(accepted, 0);
    EXPECT_TRUE(mgr.isConnected());
}

TEST_F(Handshake, TheGuidIsNeverLogged) {
    const std::string log = home.home() + "/debug.log";
    testenv::ScopedEnv sink{{{"DUVA_DEBUGGER_OUTPUT", log}}};
    auto guid = shake(1);
    // A failing handshake logs too: its lines must not name the identity either.
    server.serve([&](int fd) {
        nettest::readPacket(fd);
        nettest::writeAll(fd, packet(PKG_ERROR_REPORT, le32(0x87400001u)));
    });
    connect();
    std::int32_t accepted = -1;
    EXPECT_EQ(mgr.handshakeToServer(accepted), E_NET_REFUSED);
    server.join();
    const std::string text = testenv::exists(log) ? testenv::readText(log) : std::string();
    // A missing or empty log would pass the searches below without proving anything, so the
    // handshake must have left some text first.
    EXPECT_NE(text.find("Handshake"), std::string::npos);
    char hex[3];
    std::string upper, lower;
    for (std::uint8_t b : guid) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        upper += hex;
        std::snprintf(hex, sizeof hex, "%02x", b);
        lower += hex;
    }
    char data1[16];
    // Also covers the first four bytes printed as one little-endian number: 01 02 03 04 would
    // appear as 4030201. The cast keeps a top byte of 0x80 or more from being shifted into the
    // sign bit and makes the value unsigned, as %x wants.
    std::snprintf(data1, sizeof data1, "%x", guid[0] | guid[1] << 8 | guid[2] << 16 | static_cast<unsigned>(guid[3]) << 24);
    for (const std::string& form : {upper, lower, std::string(data1)}) EXPECT_EQ(text.find(form), std::string::npos) << form;
}

TEST_F(Handshake, SilentServerEndsTheHandshakeAtItsLimitAndClosesTheSocket) {
    // The seams are built by a lambda called on the spot, because the manager takes them in its
    // constructor. Two slices bring the wait down to about three seconds.
    CConnectionManager quick([&] {
        ConnectionSeams s = nettest::quietSeams(probe);
        s.handshakeSlices = 2;
        return s;
    }());
    bool closed = false;
    server.serve([&](int fd) {
        nettest::readPacket(fd);
        closed = nettest::clientClosed(fd, 6000);
    });
    ASSERT_EQ(quick.connectToServer(u"127.0.0.1", server.port(), 1), S_OK);
    std::int32_t accepted = -1;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(quick.handshakeToServer(accepted), E_NET_TIMEOUT);
    EXPECT_GE(nettest::secondsSince(start), 2.9);
    server.join();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(quick.isConnected());
}

TEST_F(Handshake, UnreadableIdentitySendsNothing) {
    // A folder where the identity file should be cannot be read as one.
    testenv::makeDirs(identity());
    // Starts as true, so the final check passes only if the script ran and its read found no
    // packet.
    bool sent = true;
    server.serve([&](int fd) { sent = nettest::readPacket(fd, 1000).ok; });
    connect();
    std::int32_t accepted = -1;
    EXPECT_EQ(mgr.handshakeToServer(accepted), E_ACCESSDENIED);
    mgr.disconnect();
    server.join();
    EXPECT_FALSE(sent);
}

} // namespace
