// The remote folder source over a real connection to the sharing server's core on loopback:
// what the server lists reaches the browser only with names that can be shown and chosen, and
// icon records that name a known icon.
#include <gtest/gtest.h>

#include "client/core/RemoteFolderModel.h"
#include "client/core/RemoteFolderSource.h"
#include "net/ConnectionManager.h"
#include "platform/fs/FileInfo.h"
#include "server/core/ServerFixture.h"

using servertest::u16;
using servertest::u8;

namespace {

std::vector<std::string> namesOf(const FolderItemList& folders) {
    std::vector<std::string> out;
    for (const _DUVA_FOLDER_ITEM& f : folders) out.push_back(u8(f.name));
    return out;
}

} // namespace

TEST(RemoteFolderSource, FoldersWhoseNamesCannotBeShownOrChosenAreLeftOut) {
    testenv::TempDir data;
    const std::string share = data / "share";
    for (const char* d : {"good", "bad\nline", "tab\there", "also good"}) testenv::makeDirs(share + "/" + d);
    servertest::ServerHarness server;
    server.configure({share});
    server.start();
    ConnectionSeams seams;
    seams.probe = &server.probe;
    CConnectionManager connection(seams);
    ASSERT_EQ(connection.connectToServer(u"127.0.0.1", server.port, 1), S_OK);
    std::int32_t accepted = 0;
    ASSERT_EQ(connection.handshakeToServer(accepted), S_OK);
    ASSERT_EQ(accepted, 1);

    RemoteFolderSource files(connection, WIRE_DATA_FILES);
    FolderItemList roots;
    ASSERT_EQ(files.listRoots(roots), S_OK);
    ASSERT_EQ(roots.size(), 1u);
    std::vector<std::string> children;
    for (const auto& c : roots.front().children) children.push_back(u8(c.name));
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (std::vector<std::string>{"also good", "good"}));
    FolderItemList sub;
    ASSERT_EQ(files.listSubFolders(roots.front().name, sub), S_OK);
    auto listed = namesOf(sub);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"also good", "good"}));
    EXPECT_EQ(u8(files.join(roots.front().name, u"good")), u8(roots.front().name) + "/good");
}

TEST(RemoteFolderSource, NamesAndRootsAreCheckedByTheirDataType) {
    CConnectionManager unused;
    RemoteFolderSource files(unused, WIRE_DATA_FILES);
    RemoteFolderSource mail(unused, WIRE_DATA_MAIL);
    struct Case {
        const char16_t* name;
        bool root;
        bool file, mail;
    };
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
        if (c.text) EXPECT_EQ(u8(text), c.text);
    }
}
