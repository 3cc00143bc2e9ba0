// The remote folder source over a real connection to the sharing server's core on loopback:
// what the server lists reaches the browser only with names that can be shown and chosen, and
// icon records that name a known icon.
#include <gtest/gtest.h>

#include "client/core/RemoteFolderModel.h"
#include "client/core/RemoteFolderSource.h"
#include "net/ConnectionManager.h"
#include "platform/fs/FileInfo.h"
#include "server/core/ServerFixture.h"
#include "support/NetTestSupport.h"
#include "wire/DataPacker.h"
#include "wire/PackageTypes.h"

#include <thread>

using servertest::u16;
using servertest::u8;

namespace {

// Keeps the order of the list it is given, so a caller that compares with a fixed list has to sort
// the result first.
std::vector<std::string> namesOf(const FolderItemList& folders) {
    std::vector<std::string> out;
    for (const _DUVA_FOLDER_ITEM& f : folders) out.push_back(u8(f.name));
    return out;
}

} // namespace

TEST(RemoteFolderSource, FoldersWhoseNamesCannotBeShownOrChosenAreLeftOut) {
    testenv::TempDir data;
    const std::string share = data / "share";
    // A line feed and a tab are legal in a Linux folder name, so all four folders really exist on
    // disk and the two missing from the results were dropped on the way to the browser.
    for (const char* d : {"good", "bad\nline", "tab\there", "also good"}) testenv::makeDirs(share + "/" + d);
    servertest::ServerHarness server;
    server.configure({share});
    server.start();
    ConnectionSeams seams;
    // The seams hold only a pointer to the harness's probe, so the server is declared before the
    // connection and outlives it.
    seams.probe = &server.probe;
    CConnectionManager connection(seams);
    ASSERT_EQ(connection.connectToServer(u"127.0.0.1", server.port, 1), S_OK);
    std::int32_t accepted = 0;
    // Two results are checked: the return value says the exchange worked, while accepted carries
    // the server's own answer.
    ASSERT_EQ(connection.handshakeToServer(accepted), S_OK);
    ASSERT_EQ(accepted, 1);

    RemoteFolderSource files(connection, WIRE_DATA_FILES);
    FolderItemList roots;
    ASSERT_EQ(files.listRoots(roots), S_OK);
    ASSERT_EQ(roots.size(), 1u);
    std::vector<std::string> children;
    for (const auto& c : roots.front().children) children.push_back(u8(c.name));
    // The order in which a directory is read is not fixed, so both sides are compared sorted. The
    // space in "also good" is no reason to drop it.
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (std::vector<std::string>{"also good", "good"}));
    FolderItemList sub;
    // The same folders are asked for a second time by path, because children that arrive inside
    // the root list and children listed on request are two separate results and both must be
    // filtered.
    ASSERT_EQ(files.listSubFolders(roots.front().name, sub), S_OK);
    auto listed = namesOf(sub);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"also good", "good"}));
    EXPECT_EQ(u8(files.join(roots.front().name, u"good")), u8(roots.front().name) + "/good");
}

// A peer that lists its shares with icon records of its own choosing.
TEST(RemoteFolderSource, IconRecordsNamingNoKnownIconBecomeThePlainOne) {
    // The peer is a bare listener on its own thread, so the test can send icon records that a real
    // server need not produce. It has to run beside the test because connecting and the handshake
    // wait for its answers.
    nettest::Listener peer;
    std::thread serve([&] {
        platform::UniqueFd c = peer.accept();
        // Takes one whole packet off the stream: a header of 13 bytes whose integer at offset 9 is
        // the length of the body that follows. The body must be consumed too, or the next call
        // would read it as a header.
        auto readPacket = [&] {
            auto header = nettest::readBytes(c.get(), 13);
            if (header.size() != 13) return;
            nettest::readBytes(c.get(), servertest::int32At(header, 9));
        };
        // The replies follow the client's order of calls: the first packet is the handshake,
        // answered with a single 1, and the second is the request behind listRoots.
        readPacket();
        nettest::writeAll(c.get(), nettest::packet(PKG_HANDSHAKE_REPLY, {1}));
        readPacket();
        FolderItemList list;
        int n = 0;
        // All three records carry index 3, so a replaced icon shows in both parts: the path in the
        // middle comes back as "folder" with index 0, while the two known names keep their 3.
        for (const char16_t* icon : {u"folder-music", u"../../../../etc/passwd", u"user-home"}) {
            _DUVA_FOLDER_ITEM f;
            f.name = u"/srv/share" + std::u16string(1, static_cast<char16_t>(u'0' + n++));
            f.icon.iconFile = icon;
            f.icon.iconIndex = 3;
            list.push_back(f);
        }
        CDataPacker reply;
        reply.packFolderList(list);
        nettest::writeAll(c.get(), nettest::packet(PKG_SHARE_FOLDERS_REPLY, reply.bytes()));
        // Keeps the socket open until the client hangs up. Returning straight after the write
        // would close it while the client may still be using the connection.
        nettest::readToEnd(c.get(), 2000);
    });
    ConnectionSeams seams;
    nettest::FakeProbe alive;
    seams.probe = &alive;
    CConnectionManager connection(seams);
    ASSERT_EQ(connection.connectToServer(u"127.0.0.1", peer.port(), 1), S_OK);
    std::int32_t accepted = 0;
    ASSERT_EQ(connection.handshakeToServer(accepted), S_OK);
    RemoteFolderSource files(connection, WIRE_DATA_FILES);
    FolderItemList roots;
    ASSERT_EQ(files.listRoots(roots), S_OK);
    // Disconnecting first ends the stream the peer is reading, which lets its thread return.
    // Joining first would leave the thread waiting for its read limit.
    connection.disconnect();
    serve.join();
    std::vector<std::string> icons;
    for (const _DUVA_FOLDER_ITEM& f : roots) icons.push_back(u8(f.icon.iconFile) + "#" + std::to_string(f.icon.iconIndex));
    EXPECT_EQ(icons, (std::vector<std::string>{"folder-music#3", "folder#0", "user-home#3"}));
}

TEST(RemoteFolderSource, NamesAndRootsAreCheckedByTheirDataType) {
    // This connection is never opened: the verdict on a name comes from the name, the root flag
    // and the data type of the source.
    CConnectionManager unused;
    RemoteFolderSource files(unused, WIRE_DATA_FILES);
    RemoteFolderSource mail(unused, WIRE_DATA_MAIL);
    struct Case {
        const char16_t* name;
        bool root;
        bool file, mail;
    };
    // For files a root must be an absolute path without "..", and a plain name may hold a
    // backslash but no slash. For mail it is the other way round: "a/b" passes and "a\b" does not.
    // Empty names and control characters, 0x7f included, fail for both.
    const std::vector<Case> cases = {
        {u"/srv/share", true, true, true},
        {u"srv/share", true, false, true},
        {u"/srv/../etc", true, false, true},
        {u"/srv/a\\b", true, false, false},
        {u"Inbox", false, true, true},
        {u"a/b", false, false, true},
        {u"a\\b", false, true, false},
        {u"..", false, false, true},
        {u"", false, false, false},
        {u"bell\a", false, false, false},
        {u"del\x7f", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files.acceptName(c.name, c.root), c.file) << u8(c.name);
        EXPECT_EQ(mail.acceptName(c.name, c.root), c.mail) << u8(c.name);
    }
}

TEST(RemoteFolderModel, ATypedAddressNeedsFourFieldsAndNotAllZero) {
    struct Case {
        std::array<std::int32_t, 4> fields;
        const char* text;   // null: refused
    };
    const std::vector<Case> cases = {
        {{192, 168, 0, 5}, "192.168.0.5"},
        {{0, 0, 0, 0}, nullptr},
        {{10, -1, 0, 1}, nullptr},
        {{-1, -1, -1, -1}, nullptr},
        {{255, 255, 255, 255}, "255.255.255.255"},
        {{0, 0, 0, 1}, "0.0.0.1"},
        {{256, 0, 0, 1}, nullptr},
    };
    for (const Case& c : cases) {
        std::u16string text;
        EXPECT_EQ(RemoteFolderModel::addressText(c.fields, text), c.text != nullptr);
        // The text is compared only for accepted addresses; what a refusal leaves in it is not
        // part of the contract tested here.
        if (c.text) {
            EXPECT_EQ(u8(text), c.text);
        }
    }
}
