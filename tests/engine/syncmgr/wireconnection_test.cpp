// The sync manager's connection over the wire: each call is the request the catalogue gives
// it, on a connection manager of its own.
#include <gtest/gtest.h>

#include "engine/syncmgr/WireSyncConnection.h"
#include "net/NetFixture.h"

namespace {

using nettest::le32;
using nettest::packet;
using nettest::payloadOf;
using nettest::str;

// The scripted server answers by position in the step table and not by the type it receives, so
// the calls further down must come in the same order as the steps. A call added in one place needs
// its step in the other.
TEST(WireSyncConnection, EachCallSendsItsRequest) {
    testenv::ScopedHome home;
    nettest::FakeProbe probe;
    nettest::ScriptedServer server;
    CWireSyncConnection connection(nettest::quietSeams(probe));
    _DUVA_SYNC_ITEM folder;
    folder.kind = 1;
    folder.fullPath = u"/srv/rp/PC1/ann/0001/20240101";
    struct Step {
        std::uint8_t request;
        std::vector<std::uint8_t> payload;
        std::uint8_t reply;
        std::vector<std::uint8_t> replyPayload;
    };
    const std::vector<Step> steps = {
        {PKG_HANDSHAKE_REQUEST, {}, PKG_HANDSHAKE_REPLY, {1}},
        {PKG_GET_RESTORE_SIZE_REQUEST, payloadOf([](CDataPacker& p) {
             // Neither name is an argument of getRestoreSize, so the connection has to fill in
             // both by itself. The reply holds 64 as eight bytes, lowest first, which is why it
             // begins with 40.
             p.packString(u"PC1");
             p.packString(u"ann");
         }),
         PKG_GET_RESTORE_SIZE_REPLY, testenv::hexBytes("40 00 00 00 00 00 00 00")},
        {PKG_GET_RESTORE_ROOT_REQUEST, {}, PKG_GET_RESTORE_ROOT_REPLY, str(u"/srv/rp")},
        {PKG_CREATE_FOLDER_REQUEST, payloadOf([&](CDataPacker& p) { p.packItem(folder); }), PKG_CREATE_FOLDER_REPLY, {}},
        {PKG_CHECK_RESTORE_FOLDER_EXIST_REQUEST, str(folder.fullPath), PKG_CHECK_RESTORE_FOLDER_EXIST_REPLY, le32(1)},
        {PKG_DELETE_RECURSIVE_FOLDER_REQUEST, str(folder.fullPath), PKG_DELETE_RECURSIVE_FOLDER_REPLY, {}},
        {PKG_ADD_RESTORE_SIZE_REQUEST, payloadOf([](CDataPacker& p) {
             p.packString(u"PC1");
             p.packString(u"ann");
             p.packUInt64(64);
             p.packInt32(1);
         }),
         PKG_ADD_RESTORE_SIZE_REPLY, {}},
    };
    // Both are filled by the server's handler while the client calls run, so they are read only
    // after server.join().
    std::vector<nettest::RawPacket> seen;
    bool closed = false;
    server.serve([&](int fd) {
        for (const Step& s : steps) {
            seen.push_back(nettest::readPacket(fd));
            nettest::writeAll(fd, packet(s.reply, s.replyPayload));
        }
        closed = nettest::clientClosed(fd);
    });
    ASSERT_EQ(connection.connectToServer(u"127.0.0.1", server.port(), false), S_OK);
    std::int32_t accepted = 0, exists = 0;
    std::uint64_t size = 0;
    std::u16string root;
    EXPECT_EQ(connection.handshakeToServer(accepted), S_OK);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(connection.getRestoreSize(size), S_OK);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(connection.getRestoreRoot(root), S_OK);
    // The server replied with /srv/rp alone; the connection appends the same two names it sends in
    // the size requests.
    EXPECT_EQ(root, u"/srv/rp/PC1/ann");
    EXPECT_EQ(connection.createFolder(folder, 1), S_OK);
    EXPECT_EQ(connection.checkRestorePointExist(folder.fullPath, exists), S_OK);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(connection.deleteRecusiveFileFolder(folder.fullPath), S_OK);
    EXPECT_EQ(connection.addRestoreSize(64, 1), S_OK);
    EXPECT_NE(connection.dataAccessConnection(), nullptr);
    // This has to come before join(): the handler's last step looks for the client's close, and it
    // ends only after that.
    connection.closeClientSocket();
    server.join();
    EXPECT_TRUE(closed);
    // A fatal check, because the loop indexes both lists with the same i.
    ASSERT_EQ(seen.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(seen[i].type, steps[i].request) << i;
        // An empty payload in a step means nothing to compare, so the handshake and the restore
        // root request are checked by type alone.
        if (!steps[i].payload.empty()) {
            EXPECT_EQ(seen[i].payload, steps[i].payload) << i;
        }
    }
}

// Nothing connects here, and the test stores no port beforehand, so 6796 is what a connection
// built without arguments reports.
TEST(WireSyncConnection, PortIsTheClientsSetting) {
    testenv::ScopedHome home;
    CWireSyncConnection connection;
    EXPECT_EQ(connection.getClientPort(), 6796);
}

} // namespace
