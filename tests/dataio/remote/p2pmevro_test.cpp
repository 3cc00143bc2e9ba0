// The remote mail access through a real connection manager against a scripted server, over
// real local mail profiles: messages travel as message files, each copy through a transfer
// file of its own.
#include <gtest/gtest.h>

#include <dirent.h>
#include <thread>

#include "common/ResultCodes.h"
#include "dataio/remote/P2PMevro.h"
#include "mailstore/MailTestEnv.h"
#include "mailstore/Mapi.h"
#include "net/NetFixture.h"

using namespace mailtest;

namespace {

using nettest::le32;
using nettest::packet;
using nettest::payloadOf;
using nettest::str;

// Transfer files left in the client's settings folder.
std::vector<std::string> transferFiles(const std::string& home) {
    std::vector<std::string> found;
    const std::string folder = home + "/.local/share/BRIMVALE/Duvanel/2.0";
    // A folder that cannot be opened gives an empty list, the same answer as a folder that holds
    // no transfer file.
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            // With position 0, rfind can match only at the start, so this is a prefix test:
            // Temp.msg is found, MyTemp.msg is not.
            if (n.rfind("Temp", 0) == 0) found.push_back(n);
        }
        ::closedir(d);
    }
    return found;
}

// Only entries of kind 0, the messages, are taken. The names come back sorted, so a comparison
// does not depend on the order of the listing.
std::vector<std::string> subjects(CDataIO& mail, const std::u16string& folder) {
    SyncItemList items;
    EXPECT_EQ(mail.getItemList(folder, items), S_OK);
    std::vector<std::string> out;
    for (const auto& i : items)
        if (i.kind == 0) out.push_back(u8(i.name));
    std::sort(out.begin(), out.end());
    return out;
}

// Each test starts with the profile Outlook and the store Mailbox already made. The members are
// built in the order written and destroyed in reverse, so env outlasts the server and the manager,
// and probe exists before mgr is built from it.
class P2PMevro : public ::testing::Test {
protected:
    void SetUp() override {
        env.tool({"create-profile", "Outlook"});
        env.tool({"create-store", "Outlook", "Mailbox"});
    }
    // Runs after the test body's own CP2PMevro is gone and before env is destroyed, so the cleanup
    // happens while the mail environment still exists.
    void TearDown() override {
        CMAPI last;
        last.cleanupMapiInstance();
    }

    MailEnv env;
    nettest::FakeProbe probe;
    nettest::ScriptedServer server;
    CConnectionManager mgr{nettest::quietSeams(probe)};

    void connect() { ASSERT_EQ(mgr.connectToServer(u"127.0.0.1", server.port(), 1), S_OK); }
    // Without a message this records a failure and hands back a default item, so the calling test
    // carries on with that item rather than stopping here.
    _DUVA_SYNC_ITEM firstMessage(CDataIO& mail, const std::u16string& folder) {
        SyncItemList items;
        EXPECT_EQ(mail.getItemList(folder, items), S_OK);
        for (const auto& i : items)
            if (i.kind == 0) return i;
        ADD_FAILURE() << "no message";
        return {};
    }
};

// The client learns the server's transfer folder from the reply to checkFolderExist; copyItem then
// puts the message file there and asks for its import. So the folder check has to come first, on
// the same CP2PMevro.
TEST_F(P2PMevro, UploadGoesIntoTheServersTransferFolderAndReturnsTheNewEntryId) {
    env.tool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "Up", "--body", "hello"});
    CP2PMevro p2p(&mgr);
    EXPECT_EQ(p2p.pathSeparator(), u'\\');
    std::vector<nettest::RawPacket> seen;
    std::vector<std::uint8_t> body;
    server.serve([&](int fd) {
        seen.push_back(nettest::readPacket(fd));
        nettest::writeAll(fd, packet(PKG_EMAIL_CHECK_FOLDER_EXIST_REPLY,
                                     payloadOf([](CDataPacker& p) {
                                         p.packInt32(1);
                                         p.packString(u"/srv/Temp/7");
                                     })));
        seen.push_back(nettest::readPacket(fd));
        nettest::writeAll(fd, le32(0));
        // The size comes in five bytes, of which the script uses the first three, lowest first: 00
        // 2A 00 gives 0x2A << 8, or 10752 bytes of body to read.
        auto size = nettest::readBytes(fd, 5);
        nettest::writeAll(fd, le32(0));
        body = nettest::readBytes(fd, size[0] | size[1] << 8 | size[2] << 16);
        nettest::writeAll(fd, le32(5));
        seen.push_back(nettest::readPacket(fd));
        nettest::writeAll(fd, packet(PKG_IMPORT_EMAIL_REPLY, str(u"00AB01")));
    });
    connect();
    std::int32_t exists = 0;
    ASSERT_EQ(p2p.checkFolderExist(u"\\\\pc\\Server Mail\\Inbox", exists), S_OK);
    EXPECT_EQ(exists, 1);
    _DUVA_SYNC_ITEM source = firstMessage(p2p, u"Mailbox\\Inbox");
    // The copy still holds the source's entry id until the import reply replaces it with 00AB01.
    _DUVA_SYNC_ITEM target = source;
    target.fullPath = u"\\\\pc\\Server Mail\\Inbox\\Up";
    ASSERT_EQ(p2p.copyItem(source, target, 0), S_OK);
    // The script fills seen and body, so they are read only after the join.
    server.join();
    EXPECT_EQ(target.entryId, u"00AB01");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].type, PKG_EMAIL_CHECK_FOLDER_EXIST_REQUEST);
    EXPECT_EQ(seen[1].type, PKG_PUT_FILE_REQUEST);
    std::vector<std::uint8_t> wide;
    // The path travels as UTF-16, low byte first, with a two-byte zero at the end: 20 characters
    // make 42 bytes.
    for (char c : std::string("/srv/Temp/7/Temp.msg")) wide.insert(wide.end(), {static_cast<std::uint8_t>(c), 0});
    wide.insert(wide.end(), {0, 0});
    EXPECT_EQ(seen[1].payload, wide);
    // A message file (an OLE compound file) went up.
    ASSERT_GE(body.size(), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(body.begin(), body.begin() + 4), testenv::hexBytes("D0 CF 11 E0"));
    _DUVA_SYNC_ITEM onServer = target;
    onServer.fullPath = u"Server Mail\\Inbox\\Up";
    onServer.entryId = source.entryId;
    EXPECT_EQ(seen[2].payload, payloadOf([&](CDataPacker& p) {
                  p.packString(u"/srv/Temp/7/Temp.msg");
                  p.packItem(onServer);
              }));
    EXPECT_TRUE(transferFiles(env.home()).empty());
}

TEST_F(P2PMevro, UploadWithoutAKnownTransferFolderSendsNothing) {
    env.tool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "Up"});
    CP2PMevro p2p(&mgr);
    // Starts as true, so the false expected below can come only from a script that ran and read no
    // packet.
    bool sent = true;
    server.serve([&](int fd) { sent = nettest::readPacket(fd, 500).ok; });
    connect();
    _DUVA_SYNC_ITEM source = firstMessage(p2p, u"Mailbox\\Inbox");
    _DUVA_SYNC_ITEM target = source;
    target.fullPath = u"\\\\pc\\Server Mail\\Inbox\\Up";
    // No checkFolderExist came before, so there is no server folder to build the put path from,
    // and the copy fails before its first request.
    EXPECT_EQ(p2p.copyItem(source, target, 0), E_FAIL);
    server.join();
    EXPECT_FALSE(sent);
}

// The served bytes are a real message file, exported from the local Inbox, because the client
// really imports what it fetches. The server names the exported file in its reply, and the client
// gets it in a second request.
TEST_F(P2PMevro, DownloadIsExportedThereFetchedAndImportedHere) {
    const std::string id = env.tool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "Down"});
    const std::string file = env.home() + "/served.msg";
    env.tool({"export", "Outlook", id, file});
    const auto bytes = testenv::readBytes(file);
    CP2PMevro p2p(&mgr);
    std::vector<nettest::RawPacket> seen;
    server.serve([&](int fd) {
        seen.push_back(nettest::readPacket(fd));
        nettest::writeAll(fd, packet(PKG_EXPORT_EMAIL_REPLY, str(u"/srv/Temp/3.msg")));
        seen.push_back(nettest::readPacket(fd));
        nettest::writeAll(fd, le32(0));
        // The size goes out in the same five-byte form the upload uses, lowest byte first: 10752
        // is sent as 00 2A 00 00 00.
        nettest::writeAll(fd, {static_cast<std::uint8_t>(bytes.size()), static_cast<std::uint8_t>(bytes.size() >> 8),
                               static_cast<std::uint8_t>(bytes.size() >> 16), 0, 0});
        nettest::writeAll(fd, bytes);
        nettest::readBytes(fd, 4);
    });
    connect();
    _DUVA_SYNC_ITEM source;
    source.fullPath = u"\\\\pc\\Server Mail\\Inbox\\Down";
    source.relativePath = u"Down";
    source.name = u"Down";
    _DUVA_SYNC_ITEM target = source;
    target.fullPath = u"Mailbox\\Drafts\\Down";
    ASSERT_EQ(p2p.copyItem(source, target, 0), S_OK);
    server.join();
    // The source was given no entry id, so the one found here comes from the import into Drafts.
    EXPECT_FALSE(target.entryId.empty());
    EXPECT_EQ(subjects(p2p, u"Mailbox\\Drafts"), (std::vector<std::string>{"Down"}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, PKG_EXPORT_EMAIL_REQUEST);
    EXPECT_EQ(seen[1].type, PKG_GET_FILE_REQUEST);
    EXPECT_TRUE(transferFiles(env.home()).empty());
}

TEST_F(P2PMevro, LocalCopiesExportAndImportOrImportASavedFile) {
    env.tool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "Local"});
    CP2PMevro p2p(&mgr);
    _DUVA_SYNC_ITEM source = firstMessage(p2p, u"Mailbox\\Inbox");
    _DUVA_SYNC_ITEM target = source;
    target.fullPath = u"Mailbox\\Drafts\\Local";
    // Cleared so that an id found after the copy must have been set by it; it has to differ from
    // the source's, as the copy is a new message.
    target.entryId.clear();
    ASSERT_EQ(p2p.copyItem(source, target, 0), S_OK);
    EXPECT_FALSE(target.entryId.empty());
    EXPECT_NE(target.entryId, source.entryId);

    // A restore copies back from a saved message file.
    const std::string saved = env.home() + "/saved.msg";
    env.tool({"export", "Outlook", u8(source.entryId), saved});
    _DUVA_SYNC_ITEM file = source;
    // The full path now names a file on disk instead of a mail folder, though the other fields
    // still describe the message. It is the path that makes copyItem import this file directly.
    file.fullPath = u16(saved);
    _DUVA_SYNC_ITEM back = source;
    back.fullPath = u"Mailbox\\Outbox\\Local";
    ASSERT_EQ(p2p.copyItem(file, back, 0), S_OK);
    EXPECT_EQ(subjects(p2p, u"Mailbox\\Outbox"), (std::vector<std::string>{"Local"}));
    // The saved file is the source of the copy and must survive it, unlike a transfer file, which
    // is gone once the copy ends.
    EXPECT_TRUE(testenv::exists(saved));
    EXPECT_TRUE(transferFiles(env.home()).empty());
}

// The child's part: copies every message of one folder into another.
TEST(P2PMevroChild, CopyFolder) {
    // In an ordinary run the two variables are not set and the test skips itself; the two-process
    // test sets them for its children.
    const char* from = std::getenv("P2PTEST_FROM");
    const char* to = std::getenv("P2PTEST_TO");
    if (!from || !to) GTEST_SKIP() << "helper of the two-process mail copy test";
    CConnectionManager mgr;
    {
        // The block ends the life of p2p before the cleanup below, the same order the fixture
        // keeps.
        CP2PMevro p2p(&mgr);
        SyncItemList items;
        ASSERT_EQ(p2p.getItemList(u16(from), items), S_OK);
        for (const auto& i : items) {
            if (i.kind != 0) continue;
            _DUVA_SYNC_ITEM target = i;
            target.fullPath = u16(to) + u"\\" + i.name;
            ASSERT_EQ(p2p.copyItem(i, target, 0), S_OK);
        }
    }
    CMAPI last;
    last.cleanupMapiInstance();
}

// Every subject carries its side, A0 to A11 and B0 to B11. If the two processes shared a transfer
// file, one could import the other's message, and a foreign, missing or doubled subject would show
// in its target folder.
TEST_F(P2PMevro, TwoProcessesCopyingAtOnceImportTheirOwnMessages) {
    constexpr int kMessages = 12;
    for (const char* side : {"A", "B"}) {
        env.tool({"add-folder", "Outlook", std::string("Mailbox\\From") + side, "--class", "IPF.Note"});
        env.tool({"add-folder", "Outlook", std::string("Mailbox\\To") + side, "--class", "IPF.Note"});
        for (int i = 0; i < kMessages; ++i)
            env.tool({"add-message", "Outlook", std::string("Mailbox\\From") + side, "--subject",
                      std::string(side) + std::to_string(i)});
    }
    auto child = [](const char* side) {
        // Starts this same test program again, limited to the helper test. A skipped test also
        // exits with 0, so the exit code alone does not prove a copy; the subjects compared below
        // do.
        return testenv::runProcess(testenv::selfExe(), {"--gtest_filter=P2PMevroChild.CopyFolder"},
                                   {{"P2PTEST_FROM", std::string("Mailbox\\From") + side},
                                    {"P2PTEST_TO", std::string("Mailbox\\To") + side}});
    };
    int rcA = -1, rcB = -1;
    // Each call waits for its child to end, so two threads are needed for the copies to overlap.
    std::thread a([&] { rcA = child("A"); }), b([&] { rcB = child("B"); });
    a.join();
    b.join();
    EXPECT_EQ(rcA, 0);
    EXPECT_EQ(rcB, 0);
    CP2PMevro p2p(&mgr);
    for (const char* side : {"A", "B"}) {
        std::vector<std::string> expected;
        for (int i = 0; i < kMessages; ++i) expected.push_back(std::string(side) + std::to_string(i));
        // Sorted as text, like the result of subjects: A10 and A11 come before A2.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(subjects(p2p, u16(std::string("Mailbox\\To") + side)), expected) << side;
    }
    EXPECT_TRUE(transferFiles(env.home()).empty());
}

} // namespace
