// Mail through the server over real mail profiles: a message goes out as the connection's own
// message file and comes in through its own transfer folder, both gone with the connection;
// mail locks name mail folders of the shared store.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "mailstore/Mapi.h"
#include "mailstore/MailTestEnv.h"
#include "server/core/ServerFixture.h"

using namespace servertest;

namespace {

// Widens each char to itself plus a zero byte, the UTF-16LE form, and searches for that run: "One"
// is sought as 4F 00 6E 00 65 00. This only holds for ASCII text.
bool containsWide(const std::vector<std::uint8_t>& bytes, const std::string& text) {
    std::vector<std::uint8_t> wide;
    for (char c : text) wide.insert(wide.end(), {static_cast<std::uint8_t>(c), 0});
    return std::search(bytes.begin(), bytes.end(), wide.begin(), wide.end()) != bytes.end();
}

// A payload that does not unpack is recorded as a test failure, yet the string is still returned,
// so callers go on with whatever was read.
std::string stringOf(const Reply& r) {
    CPayloadReader in(r.payload);
    std::u16string s;
    EXPECT_EQ(CDataPacker::unpackString(in, s), S_OK);
    return u8(s);
}

class Mail : public ::testing::Test {
protected:
    // The order matters: the profile has to exist before a store is put into it, and the store
    // before its messages. The two subjects differ because the tests find messages by subject.
    void SetUp() override {
        mail.tool({"create-profile", "Outlook"});
        mail.tool({"create-store", "Outlook", "Mailbox"});
        mail.tool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "First", "--body", "one"});
        mail.tool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "Second", "--body", "two"});
        server.configure({box.path()}, {guidOf(1)}, 1);
        server.mailInstalled = true;
        server.start(1);
    }
    // The server is stopped first, so the MAPI instance is cleaned up only after the server has
    // finished with it, and while the mail environment, a member destroyed later, still stands.
    void TearDown() override {
        server.stop();
        CMAPI last;
        last.cleanupMapiInstance();
    }
    SyncItemList inbox(Client& c) {
        Reply r = c.request(PKG_EMAIL_ITEM_LIST_REQUEST, stringPayload("Mailbox\\Inbox"));
        EXPECT_EQ(r.type, PKG_ITEM_LIST_REPLY);
        CPayloadReader in(r.payload);
        SyncItemList items;
        EXPECT_EQ(CDataPacker::unpackItemList(in, items, u'\\'), S_OK);
        return items;
    }
    // Lists the inbox anew at each call and returns a copy of the first match. A missing subject
    // fails the test but does not stop it: the caller gets an empty item.
    _DUVA_SYNC_ITEM message(Client& c, const std::string& subject) {
        for (const auto& i : inbox(c))
            if (u8(i.name) == subject) return i;
        ADD_FAILURE() << "no message " << subject;
        return {};
    }
    // Sends back the item just as the listing gave it and returns the path of the exported file,
    // which get() can then fetch.
    std::string exportOf(Client& c, const _DUVA_SYNC_ITEM& item) {
        Reply r = c.request(PKG_EXPORT_EMAIL_REQUEST, payloadOf([&](CDataPacker& p) { p.packItem(item); }));
        EXPECT_EQ(r.type, PKG_EXPORT_EMAIL_REPLY) << std::hex << r.code();
        return stringOf(r);
    }
    // Plays the client's side of a download: a status word, five bytes of size, the body, then a
    // closing word from the client. A nonzero status does not end it, so a refusal has to be
    // tested with a bare send and readWord instead.
    std::vector<std::uint8_t> get(Client& c, const std::string& path) {
        c.send(PKG_GET_FILE_REQUEST, widePayload(path));
        EXPECT_EQ(c.readWord(), 0);
        auto size = nettest::readBytes(c.fd(), 5);
        std::uint64_t n = 0;
        // The size comes low byte first: 34 12 00 00 00 is 0x1234. The cast comes before the shift
        // because the fifth byte moves by 32 bits, too far for an int.
        for (std::size_t i = 0; i < size.size(); ++i) n |= static_cast<std::uint64_t>(size[i]) << (8 * i);
        auto body = nettest::readBytes(c.fd(), static_cast<std::size_t>(n));
        c.sendWord(5);
        return body;
    }
    // Returns the first status if it is a refusal, before any size or body is sent, so the
    // connection stays in step for the next request. Otherwise the result is the server's closing
    // word, 5 when the file was taken.
    std::int32_t put(Client& c, const std::string& path, const std::vector<std::uint8_t>& body) {
        c.send(PKG_PUT_FILE_REQUEST, widePayload(path));
        std::int32_t first = c.readWord();
        if (first != 0) return first;
        std::vector<std::uint8_t> size;
        // Low byte first, as get() reads it: a body of 700 bytes is announced as BC 02 00 00 00.
        for (int i = 0; i < 5; ++i) size.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(body.size()) >> (8 * i)));
        c.sendRaw(size);
        EXPECT_EQ(c.readWord(), 0);
        c.sendRaw(body);
        return c.readWord();
    }
    // The reply holds a 32-bit "exists" flag and then the packed path of the transfer folder, so
    // the first four bytes are cut off before the string is unpacked.
    std::string transferFolder(Client& c) {
        Reply r = c.request(PKG_EMAIL_CHECK_FOLDER_EXIST_REQUEST, stringPayload("Mailbox\\Inbox"));
        EXPECT_EQ(r.type, PKG_EMAIL_CHECK_FOLDER_EXIST_REPLY);
        EXPECT_EQ(int32At(r.payload), 1);
        std::vector<std::uint8_t> rest(r.payload.begin() + 4, r.payload.end());
        CPayloadReader in(rest);
        std::u16string s;
        EXPECT_EQ(CDataPacker::unpackString(in, s), S_OK);
        return u8(s);
    }

    // Mail and file locks are answered with the same reply type, so passing another request type
    // is enough to lock in the file table.
    std::int32_t lock(Client& c, const std::string& path, std::uint8_t type = PKG_EMAIL_LOCK_SHARE_FOLDER_REQUEST) {
        Reply r = c.request(type, stringPayload(path));
        return r.type == PKG_LOCK_SHARE_FOLDER_REPLY ? 0 : r.code();
    }
    std::int32_t unlock(Client& c) {
        Reply r = c.request(PKG_EMAIL_UNLOCK_SHARE_FOLDER_REQUEST, stringPayload("ignored"));
        return r.type == PKG_UNLOCK_SHARE_FOLDER_REPLY ? 0 : r.code();
    }

    // Declared first and so destroyed last: the mail environment outlives the server that uses it.
    mailtest::MailEnv mail;
    testenv::TempDir box;
    ServerHarness server;
};

} // namespace

TEST_F(Mail, ExportThenGetAndPutThenImport) {
    auto c = server.accepted();
    const std::string file = exportOf(*c, message(*c, "First"));
    // The connection's own message file, named exactly.
    EXPECT_EQ(file.rfind(server.tempFolder() + "/", 0), 0u) << file;
    EXPECT_EQ(file.substr(file.size() - 4), ".msg");
    const auto body = get(*c, file);
    ASSERT_GE(body.size(), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(body.begin(), body.begin() + 4), testenv::hexBytes("D0 CF 11 E0"));
    EXPECT_TRUE(containsWide(body, "First"));

    const std::string transfer = transferFolder(*c);
    // The transfer folder is named like the message file without its ".msg", and both belong to
    // this one connection.
    EXPECT_EQ(transfer, file.substr(0, file.size() - 4));
    ASSERT_EQ(put(*c, transfer + "/Temp.msg", body), 5);
    _DUVA_SYNC_ITEM target = message(*c, "First");
    Reply imported = c->request(PKG_IMPORT_EMAIL_REQUEST, payloadOf([&](CDataPacker& p) {
                                    p.packString(u16(transfer + "/Temp.msg"));
                                    p.packItem(target);
                                }));
    ASSERT_EQ(imported.type, PKG_IMPORT_EMAIL_REPLY) << std::hex << imported.code();
    const std::string entryId = stringOf(imported);
    EXPECT_FALSE(entryId.empty());
    EXPECT_EQ(entryId.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    auto items = inbox(*c);
    // The import adds a message beside the one named as its target rather than replacing it, hence
    // two with this subject.
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const _DUVA_SYNC_ITEM& i) { return i.name == u"First"; }), 2);
}

TEST_F(Mail, FolderCheckOfAMissingMailFolderNamesNoTransferFolder) {
    auto c = server.accepted();
    Reply r = c->request(PKG_EMAIL_CHECK_FOLDER_EXIST_REQUEST, stringPayload("Mailbox\\Nowhere"));
    EXPECT_EQ(r.type, PKG_EMAIL_CHECK_FOLDER_EXIST_REPLY);
    // Four zero bytes for "does not exist", and four more where the folder's string would stand.
    // The check must not create the temp folder either.
    EXPECT_EQ(r.payload, testenv::hexBytes("00 00 00 00 00 00 00 00"));
    EXPECT_FALSE(testenv::exists(server.tempFolder()));
}

TEST_F(Mail, TwoConnectionsExportingAtOnceGetTheirOwnMessages) {
    auto a = server.accepted();
    auto b = server.accepted();
    // Looked up before the threads start, so that they do nothing but export and download. Each
    // thread then writes only its own file and body, which are read after the joins.
    const _DUVA_SYNC_ITEM first = message(*a, "First");
    const _DUVA_SYNC_ITEM second = message(*b, "Second");
    std::vector<std::uint8_t> bodyA, bodyB;
    std::string fileA, fileB;
    std::thread ta([&] {
        for (int i = 0; i < 5; ++i) {
            fileA = exportOf(*a, first);
            bodyA = get(*a, fileA);
        }
    });
    std::thread tb([&] {
        for (int i = 0; i < 5; ++i) {
            fileB = exportOf(*b, second);
            bodyB = get(*b, fileB);
        }
    });
    ta.join();
    tb.join();
    EXPECT_NE(fileA, fileB);
    EXPECT_TRUE(containsWide(bodyA, "First"));
    EXPECT_FALSE(containsWide(bodyA, "Second"));
    EXPECT_TRUE(containsWide(bodyB, "Second"));
    EXPECT_FALSE(containsWide(bodyB, "First"));
}

TEST_F(Mail, EachConnectionReachesOnlyItsOwnFilesWhichGoWithIt) {
    auto a = server.accepted();
    auto b = server.accepted();
    const std::string fileA = exportOf(*a, message(*a, "First"));
    const std::string transferA = transferFolder(*a);
    const std::string transferB = transferFolder(*b);
    const auto body = get(*a, fileA);
    ASSERT_EQ(put(*a, transferA + "/Temp.msg", body), 5);

    // b may not take a's files, nor write into a's transfer folder.
    b->send(PKG_GET_FILE_REQUEST, widePayload(fileA));
    // Sent by hand because get() would go on to wait for a size that a refusal does not bring.
    EXPECT_EQ(b->readWord(), static_cast<std::int32_t>(E_ACCESSDENIED));
    EXPECT_EQ(put(*b, transferA + "/Temp.msg", body), static_cast<std::int32_t>(E_ACCESSDENIED));
    // Starts in b's own transfer folder but steps out of it to a's message file, so comparing the
    // beginning of the path alone would let it through.
    EXPECT_EQ(put(*b, transferB + "/../" + fileA.substr(fileA.rfind('/') + 1), body), static_cast<std::int32_t>(E_ACCESSDENIED));
    // A real message, so that each refusal below is due to the path: a's files, places outside b's
    // folder, a relative name and an empty one.
    _DUVA_SYNC_ITEM target = message(*b, "Second");
    for (const std::string& path : {transferA + "/Temp.msg", fileA, transferB + "/../x.msg", box / "x.msg",
                                    server.restoreRoot() + "/OTHER/m.msg", std::string("Temp.msg"), std::string()}) {
        SCOPED_TRACE(path);
        Reply r = b->request(PKG_IMPORT_EMAIL_REQUEST, payloadOf([&](CDataPacker& p) {
                                 p.packString(u16(path));
                                 p.packItem(target);
                             }));
        EXPECT_EQ(r.code(), static_cast<std::int32_t>(E_ACCESSDENIED));
    }

    a->close();
    // The files go when the server ends the connection, not at the moment the client closes, so
    // the checks wait until only b is left.
    ASSERT_TRUE(server.waitForConnections(1));
    EXPECT_FALSE(testenv::exists(fileA));
    EXPECT_FALSE(testenv::exists(transferA));
    EXPECT_TRUE(testenv::exists(transferB));
}

TEST_F(Mail, MailFoldersLockWithoutRegardToCase) {
    mail.tool({"add-folder", "Outlook", "Mailbox\\Inbox\\Sub"});
    mail.tool({"add-folder", "Outlook", "Mailbox\\Inbox2"});
    auto first = server.accepted();
    auto second = server.accepted("PC2");
    const std::int32_t locked = static_cast<std::int32_t>(E_NET_LOCKED);
    ASSERT_EQ(lock(*first, "Mailbox\\Inbox"), 0);
    // Differs in case and lies inside the locked folder; the next path encloses it. Inbox2 merely
    // begins with the same letters and is free.
    EXPECT_EQ(lock(*second, "mailbox\\Inbox\\Sub"), locked);
    EXPECT_EQ(lock(*second, "Mailbox"), locked);
    EXPECT_EQ(lock(*second, "Mailbox\\Inbox2"), 0);
    // The file table is another table.
    EXPECT_EQ(lock(*second, box.path(), PKG_LOCK_SHARE_FOLDER_REQUEST), 0);
    ASSERT_EQ(unlock(*first), 0);
    EXPECT_EQ(lock(*second, "MAILBOX\\INBOX"), 0);
}

TEST_F(Mail, ALockThatNamesNoMailFolderIsRefusedAndBlocksNobody) {
    auto a = server.accepted();
    auto b = server.accepted("PC2");
    // Nothing at all, separators only, a file system path, a missing folder in a real store, and a
    // store that does not exist.
    const std::string paths[] = {"", "\\", "\\\\", box.path(), "Mailbox\\Nowhere", "Nostore\\Inbox"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(lock(*a, path), static_cast<std::int32_t>(E_ACCESSDENIED));
        // Shows that a's refused lock left nothing behind, not even an entry enclosing every
        // folder. b then unlocks, so each round starts with no lock held.
        EXPECT_EQ(lock(*b, "Mailbox\\Inbox"), 0);
        ASSERT_EQ(unlock(*b), 0);
    }
    // A refused lock holds none: the one held before goes with it.
    ASSERT_EQ(lock(*a, "Mailbox\\Inbox"), 0);
    EXPECT_EQ(lock(*a, ""), static_cast<std::int32_t>(E_ACCESSDENIED));
    EXPECT_EQ(lock(*b, "Mailbox\\Inbox"), 0);
}
