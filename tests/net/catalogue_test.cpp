// Every request of the catalogue against a scripted server: the exact request bytes, the
// reply's outputs, an error report that keeps the connection, and replies of the wrong type or
// too short for their fixed fields, which close it.
#include <gtest/gtest.h>

#include <memory>

#include "common/ResultCodes.h"
#include "net/NetFixture.h"

namespace {

using nettest::le32;
using nettest::packet;
using nettest::payloadOf;
using nettest::str;

// An item with fixed values, so that packing it gives the same bytes on each call. The caller
// chooses just the full path; the relative path and the name stay a.txt unless changed afterwards.
_DUVA_SYNC_ITEM sample(const std::u16string& full) {
    _DUVA_SYNC_ITEM i;
    i.kind = 0;
    i.fullPath = full;
    i.relativePath = u"a.txt";
    i.name = u"a.txt";
    i.size = 3;
    i.time = KVFILETIME::fromTicks(0x01D0000000000000ull);
    i.attributes = FILE_ATTRIBUTE_READONLY;
    return i;
}

// Takes the first part by value, so the caller's bytes are left alone and calls can be nested.
std::vector<std::uint8_t> join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What each row's call left for its check.
struct Outputs {
    // A fresh set is made for each connection, and a call fills in just the fields it has results
    // for.
    FolderItemList folders;
    SyncItemList items;
    _DUVA_BACKUP_INFO backup;
    // Shared by several rows. For the restore root it is more than the reply: the server sends
    // /srv/rp, and the manager adds the fixture's local names to make /srv/rp/PC1/ann.
    std::u16string text;
    // Starts at -1, so that a reply of 0, as in the restore folder row, can be told from a flag
    // that was not written.
    std::int32_t flag = -1;
    std::uint64_t size = 0;
};

// One request type as data: how to call it, the bytes it must send and the reply to play back. The
// tests below run the same table through good replies, error reports and broken replies, so a new
// request needs just a new row.
struct Row {
    std::string name;
    std::function<HRESULT(CConnectionManager&, Outputs&)> call;
    // The whole packet with its 13-byte header. The restore root row spells one out: byte 8 is the
    // type, 0x69 = 105, and the last four bytes are the payload length, 0. Numbers are
    // little-endian, so the size 0x1122334455 goes out as 55 44 33 22 11 00 00 00.
    std::vector<std::uint8_t> request;
    std::uint8_t replyType;
    std::vector<std::uint8_t> replyPayload;
    // The number of leading payload bytes a reply cannot do without: 4 for a single string, 8 for
    // a flag followed by a string. It is 0 where an empty payload is a valid reply, and the test
    // for short replies then has nothing to cut.
    std::size_t fixed;   // the reply's fixed fields
    // Null for requests whose reply carries no output; the caller tests for that before calling
    // it.
    std::function<void(const Outputs&)> check;
};

// Builds the table afresh on each call. The rows outlive the local values here, so the lambdas
// capture the item by copy.
std::vector<Row> catalogue() {
    const _DUVA_SYNC_ITEM item = sample(u"/srv/share/a.txt");
    // Packed once and used in each request that carries an item, alone or joined with a string or
    // a second item.
    const auto itemBytes = payloadOf([&](CDataPacker& p) { p.packItem(item); });
    _DUVA_FOLDER_ITEM shared;
    shared.name = u"/srv/share";
    shared.hasSubFolders = 1;
    shared.icon = {u"folder", 0};
    _DUVA_FOLDER_ITEM child;
    child.name = u"sub";
    // The list takes a copy, so the child must be complete before it is added, and the parent
    // before it is packed below.
    shared.children.push_back(child);
    const auto folderBytes = payloadOf([&](CDataPacker& p) { p.packFolderList({shared}); });
    _DUVA_SYNC_ITEM listed = sample(u"/srv/share/a.txt");
    const auto listBytes = payloadOf([&](CDataPacker& p) { p.packItem(listed); });

    return {
        {"18 shared folders", [](CConnectionManager& m, Outputs& o) { return m.getSubFolders(1, u"", o.folders); },
         packet(PKG_SHARE_FOLDERS_REQUEST, str(u"")), PKG_SHARE_FOLDERS_REPLY, folderBytes, 0,
         [](const Outputs& o) {
             // Fatal, because front() on an empty list is undefined.
             ASSERT_EQ(o.folders.size(), 1u);
             EXPECT_EQ(o.folders.front().name, u"/srv/share");
             EXPECT_EQ(o.folders.front().children.size(), 1u);
         }},
        {"20 sub-folders", [](CConnectionManager& m, Outputs& o) { return m.getSubFolders(1, u"/srv/share", o.folders); },
         packet(PKG_FOLDERS_REQUEST, str(u"/srv/share")), PKG_FOLDERS_REPLY, folderBytes, 0,
         [](const Outputs& o) { EXPECT_EQ(o.folders.size(), 1u); }},
        {"38 mail folders", [](CConnectionManager& m, Outputs& o) { return m.getSubFolders(2, u"", o.folders); },
         packet(PKG_EMAIL_FOLDERS_REQUEST, str(u"")), PKG_FOLDERS_REPLY, {}, 0,
         [](const Outputs& o) { EXPECT_TRUE(o.folders.empty()); }},
        {"23 item list", [](CConnectionManager& m, Outputs& o) { return m.getItemList(u"/srv/share", o.items, 1); },
         packet(PKG_ITEM_LIST_REQUEST, str(u"/srv/share")), PKG_ITEM_LIST_REPLY, listBytes, 0,
         [](const Outputs& o) {
             ASSERT_EQ(o.items.size(), 1u);
             EXPECT_EQ(o.items.front().fullPath, u"/srv/share/a.txt");
         }},
        {"41 mail item list", [](CConnectionManager& m, Outputs& o) { return m.getItemList(u"S\\Inbox", o.items, 2); },
         packet(PKG_EMAIL_ITEM_LIST_REQUEST, str(u"S\\Inbox")), PKG_ITEM_LIST_REPLY, {}, 0,
         [](const Outputs& o) { EXPECT_TRUE(o.items.empty()); }},
        {"32 delete item", [item](CConnectionManager& m, Outputs&) { return m.deleteItem(item, 1); },
         packet(PKG_DELETE_ITEM_REQUEST, itemBytes), PKG_DELETE_ITEM_REPLY, {}, 0, nullptr},
        {"50 delete mail", [item](CConnectionManager& m, Outputs&) { return m.deleteItem(item, 2); },
         packet(PKG_EMAIL_DELETE_ITEM_REQUEST, itemBytes), PKG_DELETE_ITEM_REPLY, {}, 0, nullptr},
        {"35 back up", [item](CConnectionManager& m, Outputs& o) { return m.backupItem(item, u"PC1/ann/P", 1, o.backup); },
         packet(PKG_BACKUP_ITEM_REQUEST, join(itemBytes, str(u"PC1/ann/P"))), PKG_BACKUP_ITEM_REPLY,
         payloadOf([](CDataPacker& p) { p.packBackupReply({7, u"/srv/rp/PC1/ann/P/a.txt"}); }), 12,
         [](const Outputs& o) {
             // The reply's fixed part is 12 bytes, 8 more than for a bare string, so the size and
             // the start of the path must both arrive.
             EXPECT_EQ(o.backup.size, 7u);
             EXPECT_EQ(o.backup.savedPath, u"/srv/rp/PC1/ann/P/a.txt");
         }},
        {"53 back up mail", [item](CConnectionManager& m, Outputs& o) { return m.backupItem(item, u"P", 2, o.backup); },
         packet(PKG_EMAIL_BACKUP_ITEM_REQUEST, join(itemBytes, str(u"P"))), PKG_BACKUP_ITEM_REPLY,
         payloadOf([](CDataPacker& p) { p.packBackupReply({9, u"/x.msg"}); }), 12,
         [](const Outputs& o) { EXPECT_EQ(o.backup.savedPath, u"/x.msg"); }},
        {"56 export", [item](CConnectionManager& m, Outputs& o) { return m.exportServerEmail(item, o.text); },
         packet(PKG_EXPORT_EMAIL_REQUEST, itemBytes), PKG_EXPORT_EMAIL_REPLY, str(u"/srv/Temp/1.msg"), 4,
         [](const Outputs& o) { EXPECT_EQ(o.text, u"/srv/Temp/1.msg"); }},
        {"64 import", [item](CConnectionManager& m, Outputs& o) { return m.importServerEmail(u"/srv/Temp/1.msg", item, o.text); },
         packet(PKG_IMPORT_EMAIL_REQUEST, join(str(u"/srv/Temp/1.msg"), itemBytes)), PKG_IMPORT_EMAIL_REPLY,
         str(u"00AB01"), 4, [](const Outputs& o) { EXPECT_EQ(o.text, u"00AB01"); }},
        {"68 create folder", [item](CConnectionManager& m, Outputs&) { return m.createFolder(item, 1); },
         packet(PKG_CREATE_FOLDER_REQUEST, itemBytes), PKG_CREATE_FOLDER_REPLY, {}, 0, nullptr},
        {"69 create mail folder", [item](CConnectionManager& m, Outputs&) { return m.createFolder(item, 2); },
         packet(PKG_EMAIL_CREATE_FOLDER_REQUEST, itemBytes), PKG_CREATE_FOLDER_REPLY, {}, 0, nullptr},
        {"70 delete folder", [item](CConnectionManager& m, Outputs&) { return m.deleteFolder(item, 1); },
         packet(PKG_DELETE_FOLDER_REQUEST, itemBytes), PKG_DELETE_FOLDER_REPLY, {}, 0, nullptr},
        {"71 delete mail folder", [item](CConnectionManager& m, Outputs&) { return m.deleteFolder(item, 2); },
         packet(PKG_EMAIL_DELETE_FOLDER_REQUEST, itemBytes), PKG_DELETE_FOLDER_REPLY, {}, 0, nullptr},
        {"80 folder exists",
         [](CConnectionManager& m, Outputs& o) { return m.checkFolderExist(u"/srv/share", o.flag, 1, o.text); },
         packet(PKG_CHECK_FOLDER_EXIST_REQUEST, str(u"/srv/share")), PKG_LOCK_SHARE_FOLDER_REPLY, le32(1), 4,
         [](const Outputs& o) {
             // The variant for files is answered with the reply type of the lock request and
             // carries a flag alone, so the text stays empty.
             EXPECT_EQ(o.flag, 1);
             EXPECT_TRUE(o.text.empty());
         }},
        {"81 mail folder exists",
         [](CConnectionManager& m, Outputs& o) { return m.checkFolderExist(u"S\\Inbox", o.flag, 2, o.text); },
         packet(PKG_EMAIL_CHECK_FOLDER_EXIST_REQUEST, str(u"S\\Inbox")), PKG_EMAIL_CHECK_FOLDER_EXIST_REPLY,
         join(le32(1), str(u"/srv/Temp/7")), 8,
         [](const Outputs& o) {
             // The variant for mail has a reply type of its own and brings a path after the flag.
             // That makes 8 fixed bytes instead of 4.
             EXPECT_EQ(o.flag, 1);
             EXPECT_EQ(o.text, u"/srv/Temp/7");
         }},
        {"84 copy on the server", [item](CConnectionManager& m, Outputs&) { return m.copyItem(item, item); },
         packet(PKG_COPY_ITEM_REQUEST, join(itemBytes, itemBytes)), PKG_COPY_ITEM_REPLY, {}, 0, nullptr},
        {"87 set time", [item](CConnectionManager& m, Outputs&) { return m.setFileLastWriteTime(item); },
         packet(PKG_SET_FILE_WRITE_TIME_REQUEST, itemBytes), PKG_SET_FILE_WRITE_TIME_REPLY, {}, 0, nullptr},
        {"89 lock", [](CConnectionManager& m, Outputs&) { return m.lockShareFolder(u"/srv/share", 1); },
         packet(PKG_LOCK_SHARE_FOLDER_REQUEST, str(u"/srv/share")), PKG_LOCK_SHARE_FOLDER_REPLY, {}, 0, nullptr},
        {"96 lock mail", [](CConnectionManager& m, Outputs&) { return m.lockShareFolder(u"S\\Inbox", 2); },
         packet(PKG_EMAIL_LOCK_SHARE_FOLDER_REQUEST, str(u"S\\Inbox")), PKG_LOCK_SHARE_FOLDER_REPLY, {}, 0, nullptr},
        {"98 unlock", [](CConnectionManager& m, Outputs&) { return m.unlockShareFolder(u"/srv/share", 1); },
         packet(PKG_UNLOCK_SHARE_FOLDER_REQUEST, str(u"/srv/share")), PKG_UNLOCK_SHARE_FOLDER_REPLY, {}, 0, nullptr},
        {"99 unlock mail", [](CConnectionManager& m, Outputs&) { return m.unlockShareFolder(u"S\\Inbox", 2); },
         packet(PKG_EMAIL_UNLOCK_SHARE_FOLDER_REQUEST, str(u"S\\Inbox")), PKG_UNLOCK_SHARE_FOLDER_REPLY, {}, 0, nullptr},
        {"101 add restore size", [](CConnectionManager& m, Outputs&) { return m.addRestoreSize(0x1122334455ull, 1); },
         packet(PKG_ADD_RESTORE_SIZE_REQUEST,
                join(join(str(u"PC1"), str(u"ann")), testenv::hexBytes("55 44 33 22 11 00 00 00 01 00 00 00"))),
         PKG_ADD_RESTORE_SIZE_REPLY, {}, 0, nullptr},
        {"102 restore size", [](CConnectionManager& m, Outputs& o) { return m.getRestoreSize(o.size); },
         packet(PKG_GET_RESTORE_SIZE_REQUEST, join(str(u"PC1"), str(u"ann"))), PKG_GET_RESTORE_SIZE_REPLY,
         testenv::hexBytes("00 00 10 00 00 00 00 00"), 8, [](const Outputs& o) { EXPECT_EQ(o.size, 0x100000u); }},
        {"105 restore root", [](CConnectionManager& m, Outputs& o) { return m.getRestoreRoot(o.text); },
         testenv::hexBytes("8C 1A 00 00 00 00 00 00 69 00 00 00 00"), PKG_GET_RESTORE_ROOT_REPLY, str(u"/srv/rp"), 4,
         [](const Outputs& o) { EXPECT_EQ(o.text, u"/srv/rp/PC1/ann"); }},
        {"113 delete tree", [](CConnectionManager& m, Outputs&) { return m.deleteRecusiveFileFolder(u"/srv/rp/PC1/ann/x"); },
         packet(PKG_DELETE_RECURSIVE_FOLDER_REQUEST, str(u"/srv/rp/PC1/ann/x")), PKG_DELETE_RECURSIVE_FOLDER_REPLY, {}, 0,
         nullptr},
        {"115 restore folder exists",
         [](CConnectionManager& m, Outputs& o) { return m.checkRestorePointExist(u"/srv/rp/PC1/ann/x", o.flag); },
         packet(PKG_CHECK_RESTORE_FOLDER_EXIST_REQUEST, str(u"/srv/rp/PC1/ann/x")), PKG_CHECK_RESTORE_FOLDER_EXIST_REPLY,
         le32(0), 4, [](const Outputs& o) { EXPECT_EQ(o.flag, 0); }},
    };
}

// One manager and one listening server serve all rows of a test, so each row also runs after
// whatever the row before it left behind.
class Catalogue : public nettest::ManagerFixture {};

TEST_F(Catalogue, GoodRepliesGiveTheirOutputs) {
    for (const Row& r : catalogue()) {
        SCOPED_TRACE(r.name);
        std::vector<std::uint8_t> seen;
        // Serving first waits for the previous script's thread, then accepts one new connection
        // for this row.
        server.serve([&](int fd) {
            seen = nettest::readPacket(fd).bytes;
            nettest::writeAll(fd, packet(r.replyType, r.replyPayload));
        });
        // The manager is still connected from the row before, so this has to open a new
        // connection; the script is waiting to accept one.
        connect();
        Outputs out;
        EXPECT_EQ(r.call(mgr, out), S_OK);
        // Joining comes before the comparison because the script fills in the bytes seen on its
        // own thread.
        server.join();
        EXPECT_EQ(seen, r.request);
        if (r.check) r.check(out);
        // A good reply leaves the connection open for further requests.
        EXPECT_TRUE(mgr.isConnected());
    }
}

TEST_F(Catalogue, ErrorReportIsTheResultAndKeepsTheConnection) {
    for (const Row& r : catalogue()) {
        SCOPED_TRACE(r.name);
        server.serve([&](int fd) {
            nettest::readPacket(fd);
            // The report's payload is a 32-bit result code, and the call returns exactly that
            // code: 0x80070005 is access denied.
            nettest::writeAll(fd, packet(PKG_ERROR_REPORT, le32(0x80070005u)));
            // The second exchange uses the same descriptor. The script accepts only once, so the
            // repeated call can succeed only if the manager kept its connection.
            nettest::readPacket(fd);
            nettest::writeAll(fd, packet(r.replyType, r.replyPayload));
        });
        connect();
        Outputs out;
        EXPECT_EQ(r.call(mgr, out), E_ACCESSDENIED);
        EXPECT_TRUE(mgr.isConnected());
        // Also shows that the error report was read completely; bytes left over would be taken for
        // the start of this reply.
        EXPECT_EQ(r.call(mgr, out), S_OK);
        server.join();
    }
}

TEST_F(Catalogue, WrongOrShortRepliesCloseTheConnection) {
    for (const Row& r : catalogue()) {
        SCOPED_TRACE(r.name);
        // The first has a type that no request expects. The second is an error report carrying 0,
        // a success code, which must not pass for success.
        std::vector<std::vector<std::uint8_t>> bad = {packet(PKG_ERROR_REPORT + 100, r.replyPayload),
                                                      packet(PKG_ERROR_REPORT, le32(0))};
        // Cuts the payload to one byte less than the fixed part, for example 7 bytes where 8 are
        // needed. The header gives the shortened length, so the packet itself is well formed and
        // only its content is too short.
        if (r.fixed > 0)
            bad.push_back(packet(r.replyType, std::vector<std::uint8_t>(r.replyPayload.begin(),
                                                                        r.replyPayload.begin() + r.fixed - 1)));
        for (const auto& reply : bad) {
            bool closed = false;
            server.serve([&](int fd) {
                nettest::readPacket(fd);
                nettest::writeAll(fd, reply);
                // Waits for the client's end of the stream, so the test sees the close from the
                // server's side as well as through isConnected.
                closed = nettest::clientClosed(fd);
            });
            // The case before closed the connection, so each bad reply needs a new one.
            connect();
            Outputs out;
            // The three kinds of bad reply give the same general failure, unlike an error report,
            // whose code is passed on.
            EXPECT_EQ(r.call(mgr, out), E_FAIL);
            server.join();
            EXPECT_TRUE(closed);
            EXPECT_FALSE(mgr.isConnected());
            // Until the next connect every request fails at once.
            EXPECT_EQ(r.call(mgr, out), hresultFromWin32(win32::WSAENOTSOCK));
        }
    }
}

TEST_F(Catalogue, CutListsCloseTheConnectionAndReturnNothing) {
    _DUVA_SYNC_ITEM child = sample(u"/srv/share/a/b.txt");
    // The item lies in folder a, but the list holds no item for a. Its relative path therefore
    // points to a parent that did not come before it.
    child.relativePath = u"a/b.txt";
    child.name = u"b.txt";
    const auto childFirst = payloadOf([&](CDataPacker& p) { p.packItem(child); });
    // The first payload is complete but lacks the parent. The second loses its last three bytes,
    // so the item ends in the middle, and that is reported as a general failure instead.
    struct Case {
        std::vector<std::uint8_t> payload;
        HRESULT expected;
    } cases[] = {
        {childFirst, E_PARENT_NOT_FOUND},
        {std::vector<std::uint8_t>(childFirst.begin(), childFirst.end() - 3), E_FAIL},
    };
    for (const Case& c : cases) {
        server.serve([&](int fd) {
            nettest::readPacket(fd);
            nettest::writeAll(fd, packet(PKG_ITEM_LIST_REPLY, c.payload));
        });
        connect();
        SyncItemList items;
        EXPECT_EQ(mgr.getItemList(u"/srv/share", items, 1), c.expected);
        server.join();
        // A list that fails gives no partial result to the caller.
        EXPECT_TRUE(items.empty());
        // Both cases close the connection, even the first, whose packet was complete and readable.
        EXPECT_FALSE(mgr.isConnected());
    }
}

TEST_F(Catalogue, DataTypeOtherThanFilesOrMailSendsNothing) {
    // No script is running. The listening socket is enough for the connect to succeed, but a
    // request sent from here would get no reply.
    connect();
    FolderItemList folders;
    SyncItemList items;
    // The types are 1 for files and 2 for mail, so 3 and 0 lie just outside on either side. They
    // are refused before anything is sent, which is why the connection survives.
    EXPECT_EQ(mgr.getSubFolders(3, u"", folders), E_INVALIDARG);
    EXPECT_EQ(mgr.getItemList(u"x", items, 0), E_INVALIDARG);
    EXPECT_TRUE(mgr.isConnected());
}

} // namespace
