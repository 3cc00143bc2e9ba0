// Admission: nothing but the handshake before an accepted one, a refusal or a denial that ends
// the connection, types that end the connection, and the payload bound; connections held
// without a thread until their first packet is in, and the part of the client slots one client
// may hold.
#include <gtest/gtest.h>

#include <thread>

#include "server/core/ServerFixture.h"

using namespace servertest;

namespace {

class Admission : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::makeDirs(share + "/sub");
        testenv::writeText(share + "/sub/file.txt", "content");
        server.configure({share}, {guidOf(1)});
        server.prompt.answer = ConnectAnswer::Deny;
        server.start();
    }
    // After a refusal before an accepted handshake the connection ends.
    void expectEnded(Client& c) {
        EXPECT_TRUE(c.endedByServer());
    }

    testenv::TempDir box;
    std::string share = box / "share";
    ServerHarness server;
};

} // namespace

TEST_F(Admission, EveryRequestBeforeAHandshakeIsRefusedAndEndsTheConnection) {
    for (const Request& r : servedRequests(share)) {
        SCOPED_TRACE(static_cast<int>(r.type));
        Client c(server.port);
        c.send(r.type, r.payload);
        EXPECT_EQ(refusalOf(c, r.type), static_cast<std::int32_t>(E_NET_REFUSED));
        expectEnded(c);
    }
    EXPECT_FALSE(testenv::exists(share + "/sub/put.txt"));
}

TEST_F(Admission, ADeniedOrFailedHandshakeEndsTheConnection) {
    struct Case {
        const char* name;
        bool acceptedFirst;
        std::vector<std::uint8_t> handshake;
        int answer;   // the reply byte, or -1 for an error report
    } cases[] = {
        {"denied", false, payloadOf([](CDataPacker& p) { p.packString(u"PC9"); p.packString(u"eve"); p.packGuid(guidOf(9)); }), 0},
        {"denied after an accepted one", true,
         payloadOf([](CDataPacker& p) { p.packString(u"PC9"); p.packString(u"eve"); p.packGuid(guidOf(9)); }), 0},
        {"short", false, {1, 0}, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Client c(server.port);
        if (k.acceptedFirst) {
            ASSERT_EQ(c.handshake("PC1", "ann", guidOf(1)), 1);
        }
        Reply reply = c.request(PKG_HANDSHAKE_REQUEST, k.handshake);
        if (k.answer < 0) {
            EXPECT_EQ(reply.code(), static_cast<std::int32_t>(E_INVALIDARG));
        } else {
            ASSERT_EQ(reply.type, PKG_HANDSHAKE_REPLY);
            EXPECT_EQ(reply.payload, std::vector<std::uint8_t>{static_cast<std::uint8_t>(k.answer)});
        }
        expectEnded(c);
    }
    EXPECT_GT(server.prompt.askCount(), 0);
}

TEST_F(Admission, EveryRequestAfterAnAcceptedHandshakeIsServed) {
    for (const Request& r : servedRequests(share)) {
        SCOPED_TRACE(static_cast<int>(r.type));
        auto c = server.accepted();
        c->send(r.type, r.payload);
        if (r.type == PKG_PUT_FILE_REQUEST) {
            ASSERT_EQ(c->readWord(), 0);
            c->sendRaw({0, 0, 0, 0, 0});
            ASSERT_EQ(c->readWord(), 0);
            EXPECT_EQ(c->readWord(), 5);
        } else if (r.type == PKG_GET_FILE_REQUEST) {
            ASSERT_EQ(c->readWord(), 0);
            EXPECT_EQ(nettest::readBytes(c->fd(), 5), testenv::hexBytes("07 00 00 00 00"));
            EXPECT_EQ(nettest::readBytes(c->fd(), 7), std::vector<std::uint8_t>({'c', 'o', 'n', 't', 'e', 'n', 't'}));
            c->sendWord(5);
        } else {
            Reply reply = c->read();
            ASSERT_TRUE(reply.ok);
            EXPECT_NE(reply.code(), static_cast<std::int32_t>(E_NET_REFUSED));
        }
        EXPECT_EQ(c->request(PKG_GET_RESTORE_ROOT_REQUEST, {}).type, PKG_GET_RESTORE_ROOT_REPLY);
    }
    EXPECT_EQ(testenv::readText(share + "/sub/put.txt"), "");
}

TEST_F(Admission, MailRequestsAreRefusedWhileMailIsNotShared) {
    const std::uint8_t mailStore[] = {41, 50, 53, 56, 64, 69, 71, 85, 96};
    auto c = server.accepted();
    for (const Request& r : servedRequests(share)) {
        if (std::find(std::begin(mailStore), std::end(mailStore), r.type) == std::end(mailStore)) continue;
        SCOPED_TRACE(static_cast<int>(r.type));
        EXPECT_EQ(c->request(r.type, r.payload).code(), static_cast<std::int32_t>(E_ACCESSDENIED));
    }
    // 38 and 81 answer for themselves: nothing is shared.
    Reply folders = c->request(PKG_EMAIL_FOLDERS_REQUEST, stringPayload(""));
    EXPECT_EQ(folders.type, PKG_FOLDERS_REPLY);
    EXPECT_TRUE(folders.payload.empty());
    Reply check = c->request(PKG_EMAIL_CHECK_FOLDER_EXIST_REQUEST, stringPayload("Mailbox\\Inbox"));
    EXPECT_EQ(check.type, PKG_EMAIL_CHECK_FOLDER_EXIST_REPLY);
    EXPECT_EQ(check.payload, testenv::hexBytes("00 00 00 00 00 00 00 00"));
}

TEST_F(Admission, TypesWithoutAHandlerEndTheConnectionUnanswered) {
    for (std::uint8_t type : {0, 5, 7, 9, 67, 200}) {
        for (bool handshake : {false, true}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(type) << (handshake ? " accepted" : ""));
            Client c(server.port);
            if (handshake) {
                ASSERT_EQ(c.handshake("PC1", "ann", guidOf(1)), 1);
            }
            c.send(type, {1, 2, 3, 4});
            EXPECT_TRUE(c.endedByServer());
        }
    }
}

TEST_F(Admission, PayloadAboveOneMebibyteEndsTheConnectionBeforeItArrives) {
    auto c = server.accepted();
    std::vector<std::uint8_t> header = nettest::packet(PKG_GET_RESTORE_ROOT_REQUEST, {});
    const std::uint32_t length = (1u << 20) + 1;
    for (int i = 0; i < 4; ++i) header[9 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    c->sendRaw(header);
    // Nothing of the payload was sent: the server ends without waiting for it.
    EXPECT_TRUE(c->endedByServer(2000));

    auto full = server.accepted();
    EXPECT_EQ(full->request(PKG_GET_RESTORE_ROOT_REQUEST, std::vector<std::uint8_t>(1u << 20)).type,
              PKG_GET_RESTORE_ROOT_REPLY);
}

namespace {

// The door before the handshake and the client slots, each case with a server of its own whose
// workers are counted.
class AdmissionDoor : public ::testing::Test {
protected:
    void SetUp() override {
        server.configure({}, {guidOf(1), guidOf(2)});
        server.seams.startWorker = [this](std::function<void()> work) {
            ++workers;
            std::thread(std::move(work)).detach();
            return true;
        };
        server.start();
    }
    bool waitForWaiting(std::size_t count) {
        for (int i = 0; i < 500; ++i) {
            if (server.dispatcher()->admission().waitingCount() == count) return true;
            ::usleep(10000);
        }
        return false;
    }
    static int linesWith(const std::string& log, const std::string& text) {
        int n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    std::atomic<int> workers{0};
    ServerHarness server;
};

} // namespace

TEST_F(AdmissionDoor, AConnectionWaitsForItsFirstPacketWithoutAThreadADataObjectOrALogLineOfItsOwn) {
    std::vector<std::unique_ptr<Client>> silent;
    for (std::uint32_t i = 0; i < 16; ++i) silent.push_back(std::make_unique<Client>(server.port, INADDR_LOOPBACK + 2 + i));
    ASSERT_TRUE(waitForWaiting(16));
    EXPECT_EQ(workers.load(), 0);
    EXPECT_EQ(server.dispatcher()->connectionCount(), 0u);
    EXPECT_EQ(server.debugLog().find("Connection from"), std::string::npos) << server.debugLog();
    EXPECT_EQ(server.debugLog().find("Client Connected."), std::string::npos) << server.debugLog();

    // With its first packet whole it has a worker and a line of its own.
    Client talker(server.port);
    EXPECT_EQ(talker.handshake("PC1", "ann", guidOf(1)), 1);
    EXPECT_EQ(workers.load(), 1);
    EXPECT_EQ(linesWith(server.debugLog(), "Connection from 127.0.0.1:"), 1);

    // Strangers closed before their first packet are counted in a line now and then, not one each:
    // these sixteen, and all but four of forty from one address.
    silent.clear();
    ASSERT_TRUE(waitForWaiting(0));
    for (int i = 0; i < 40; ++i) silent.push_back(std::make_unique<Client>(server.port, INADDR_LOOPBACK + 40));
    for (int i = 4; i < 40; ++i) EXPECT_TRUE(silent[static_cast<std::size_t>(i)]->endedByServer(2000)) << i;
    EXPECT_TRUE(waitForWaiting(4));
    EXPECT_EQ(linesWith(server.debugLog(), "Connections closed before their first packet"), 1) << server.debugLog();
    EXPECT_EQ(workers.load(), 1);
}

TEST_F(AdmissionDoor, OneClientHoldsAtMostEightConnectionsAndTheOthersStillFindRoom) {
    std::vector<std::unique_ptr<Client>> mine;
    for (int i = 0; i < 8; ++i) mine.push_back(server.accepted("PC1", guidOf(1)));
    Client ninth(server.port);
    EXPECT_EQ(ninth.handshake("PC1", "ann", guidOf(1)), 0);
    EXPECT_TRUE(ninth.endedByServer());
    EXPECT_NE(server.debugLog().find("its client holds 8 connections already"), std::string::npos);
    // Another client gets in, and the first one again once it let one go.
    auto other = server.accepted("PC2", guidOf(2));
    EXPECT_EQ(other->request(PKG_GET_RESTORE_ROOT_REQUEST, {}).type, PKG_GET_RESTORE_ROOT_REPLY);
    mine.pop_back();
    ASSERT_TRUE(server.waitForConnections(8));
    auto again = server.accepted("PC1", guidOf(1));
    EXPECT_EQ(again->request(PKG_GET_RESTORE_ROOT_REQUEST, {}).type, PKG_GET_RESTORE_ROOT_REPLY);
    EXPECT_EQ(server.dispatcher()->admission().acceptedCount(), 9u);
}
