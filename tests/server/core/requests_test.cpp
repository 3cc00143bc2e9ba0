// Requests whose answers carry their own rules: the folder check (80), the shared folders (18),
// a get of a missing file, the restore root, a first restore point, and the restore sizes
// (101/102) of the client's trusted entry.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <unistd.h>

#include "engine/restore/RestorePoint.h"
#include "server/core/ServerFixture.h"

using namespace servertest;

namespace {

// Drives a running server over one accepted connection and checks each answer down to its type,
// error code or bytes. SetUp makes the folders on disk, configures and starts the server, then
// connects, so every test begins with a fresh temporary folder and a ready client. The helpers
// pack a request and hand back the reply, which lets a test check either success or the refusal
// code. Tests that end with another request on the same connection show that a refusal leaves it
// usable.
class Requests : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::makeDirs(box / "Shared/sub");
        testenv::makeDirs(box / "SharedX/f");
        testenv::makeDirs(box / "Other/sub");
        // The third share is configured but never created, which gives the share listing something
        // to leave out.
        server.configure({box / "Shared", box / "Other", box / "missing"}, {guidOf(1)});
        server.start();
        client = server.accepted();
    }
    // The answer comes under the lock request's reply type, with 1 or 0 as its payload. EXPECT is
    // used because gtest's ASSERT macros cannot return from a function that yields a value.
    std::int32_t folderCheck(const std::string& path) {
        Reply r = client->request(PKG_CHECK_FOLDER_EXIST_REQUEST, stringPayload(path));
        EXPECT_EQ(r.type, PKG_LOCK_SHARE_FOLDER_REPLY);
        return int32At(r.payload);
    }
    // The fields must be packed in this order: computer, user, 64-bit amount, then a 32-bit flag
    // that turns the addition into a subtraction.
    Reply addSize(Client& c, const std::string& computer, const std::string& user, std::uint64_t bytes, bool subtract) {
        return c.request(PKG_ADD_RESTORE_SIZE_REQUEST, payloadOf([&](CDataPacker& p) {
                             p.packString(u16(computer));
                             p.packString(u16(user));
                             p.packUInt64(bytes);
                             p.packInt32(subtract ? 1 : 0);
                         }));
    }
    Reply getSize(Client& c, const std::string& computer, const std::string& user) {
        return c.request(PKG_GET_RESTORE_SIZE_REQUEST, payloadOf([&](CDataPacker& p) {
                             p.packString(u16(computer));
                             p.packString(u16(user));
                         }));
    }
    std::uint64_t size() {
        Reply r = getSize(*client, "PC1", "ann");
        EXPECT_EQ(r.type, PKG_GET_RESTORE_SIZE_REPLY);
        std::uint64_t v = 0;
        // The size arrives low byte first: bytes E8 03 give 232 + 3 * 256 = 1000. The cast comes
        // before the shift because a byte promotes to int, too narrow for shifts up to 56. The
        // payload bound keeps a short reply from being read past its end.
        for (std::size_t i = 0; i < 8 && i < r.payload.size(); ++i) v |= static_cast<std::uint64_t>(r.payload[i]) << (8 * i);
        return v;
    }

    // Members are destroyed in reverse order, so the client goes first, then the server, and the
    // folder they work on last.
    testenv::TempDir box;
    ServerHarness server;
    std::unique_ptr<Client> client;
};

} // namespace

TEST_F(Requests, FolderCheckCountsOnlyFoldersInsideAShare) {
    EXPECT_EQ(folderCheck(box / "Shared"), 1);
    EXPECT_EQ(folderCheck(box / "Shared/sub"), 1);
    EXPECT_EQ(folderCheck(box / "Shared/none"), 0);
    EXPECT_EQ(folderCheck(box / "SharedX/f"), 0);       // begins like a share, is none
    // As text this path lies below the share, and the folder it leads to exists, so only resolving
    // the ".." before comparing gives 0.
    EXPECT_EQ(folderCheck(box / "Shared/../SharedX"), 0);
    EXPECT_EQ(folderCheck(box.path()), 0);               // exists, outside every share
}

TEST_F(Requests, ShareFoldersAreFullPathsWithTheirSubFolders) {
    Reply r = client->request(PKG_SHARE_FOLDERS_REQUEST, stringPayload(""));
    ASSERT_EQ(r.type, PKG_SHARE_FOLDERS_REPLY);
    CPayloadReader in(r.payload);
    FolderItemList folders;
    ASSERT_EQ(CDataPacker::unpackFolderList(in, folders), S_OK);
    // The missing share is left out.
    ASSERT_EQ(folders.size(), 2u);
    // Shares come back in the order they were configured, each named by its full path, while a
    // child carries just its own name.
    EXPECT_EQ(folders.front().name, u16(box / "Shared"));
    EXPECT_EQ(folders.front().hasSubFolders, 1);
    ASSERT_EQ(folders.front().children.size(), 1u);
    EXPECT_EQ(folders.front().children.front().name, u"sub");
    EXPECT_EQ(folders.back().name, u16(box / "Other"));
}

TEST_F(Requests, ListingNeverEntersALinkedFolder) {
    testenv::makeDirs(box / "outside/deep");
    testenv::writeText(box / "outside/deep/secret.txt", "s");
    // The link's target lies outside every share. Following it would add entries such as
    // "sub/escape/deep" to the collected paths.
    ASSERT_EQ(::symlink((box / "outside").c_str(), (box / "Shared/sub/escape").c_str()), 0);
    Reply r = client->request(PKG_ITEM_LIST_REQUEST, stringPayload(box / "Shared"));
    ASSERT_EQ(r.type, PKG_ITEM_LIST_REPLY);
    CPayloadReader in(r.payload);
    SyncItemList items;
    ASSERT_EQ(CDataPacker::unpackItemList(in, items, u'/'), S_OK);
    std::vector<std::string> paths;
    // A std::function lets the lambda call itself by name. Each parent is recorded before its
    // children, which fixes the order expected below.
    std::function<void(const SyncItemList&)> walk = [&](const SyncItemList& level) {
        for (const auto& i : level) {
            paths.push_back(u8(i.relativePath));
            walk(i.children);
        }
    };
    walk(items);
    // The link is listed as what it is, so the client leaves its name alone; nothing below it.
    EXPECT_EQ(paths, (std::vector<std::string>{"sub", "sub/escape"}));
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items.front().children.size(), 1u);
    EXPECT_NE(items.front().children.front().attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
}

TEST_F(Requests, GetOfAMissingFileIsRefusedInItsFirstWord) {
    // A get is answered with a bare 32-bit word before any packet, so the test sends and reads
    // that word instead of using request().
    client->send(PKG_GET_FILE_REQUEST, widePayload(box / "Shared/none.txt"));
    EXPECT_EQ(client->readWord(), static_cast<std::int32_t>(0x80070002u));
    // A full reply here shows that the refusal left no stray bytes in the stream.
    EXPECT_EQ(client->request(PKG_GET_RESTORE_ROOT_REQUEST, {}).type, PKG_GET_RESTORE_ROOT_REPLY);
}

TEST_F(Requests, RestoreRootIsTheServersOwn) {
    Reply r = client->request(PKG_GET_RESTORE_ROOT_REQUEST, {});
    ASSERT_EQ(r.type, PKG_GET_RESTORE_ROOT_REPLY);
    EXPECT_EQ(r.payload, stringPayload(server.restoreRoot()));
}

TEST_F(Requests, AClientsFirstRestorePointIsMadeInAStoreWithoutItsFolder) {
    // As a run keeping restore points asks: the point's folder, then a saved copy into it.
    testenv::writeText(box / "Shared/sub/kept.txt", "kept bytes");
    const std::string point = server.restoreRoot() + "/PC1/ann/0001";
    // Not even the computer's folder exists yet, so the create request has to make the missing
    // parents too.
    ASSERT_FALSE(testenv::exists(server.restoreRoot() + "/PC1"));
    Reply made = client->request(PKG_CREATE_FOLDER_REQUEST, itemPayload(point, 1));
    EXPECT_EQ(made.type, PKG_CREATE_FOLDER_REPLY) << std::hex << made.code();
    std::vector<std::uint8_t> backup = itemPayload(box / "Shared/sub/kept.txt");
    // The backup payload is the item followed by the point's path relative to the restore root,
    // not the full path used to create it.
    for (auto b : stringPayload("PC1/ann/0001")) backup.push_back(b);
    Reply saved = client->request(PKG_BACKUP_ITEM_REQUEST, backup);
    EXPECT_EQ(saved.type, PKG_BACKUP_ITEM_REPLY) << std::hex << saved.code();
    ASSERT_TRUE(testenv::exists(point + "/kept.txt"));
    EXPECT_EQ(testenv::readText(point + "/kept.txt"), "kept bytes");
}

TEST_F(Requests, RestoreSizeStartsAtZeroAndNeverGoesBelow) {
    // Before the first addition there is no stored size, and a get says "not found" instead of 0.
    EXPECT_EQ(getSize(*client, "PC1", "ann").code(), static_cast<std::int32_t>(0x80070002u));
    // The steps run on one total: 0 + 10 = 10, + 5 = 15, - 5 = 10, then - 20 stops at 0, where
    // plain unsigned arithmetic would wrap to 2^64 - 10.
    struct Step {
        std::uint64_t bytes;
        bool subtract;
        std::uint64_t after;
    } steps[] = {{10, false, 10}, {5, false, 15}, {5, true, 10}, {20, true, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.after);
        ASSERT_EQ(addSize(*client, "PC1", "ann", s.bytes, s.subtract).type, PKG_ADD_RESTORE_SIZE_REPLY);
        EXPECT_EQ(size(), s.after);
    }
    std::uint64_t stored = 0;
    // Read directly, without the server: after dropping to zero the entry still exists and holds
    // 0, unlike the "not found" at the start.
    EXPECT_EQ(CRestorePoint::getCurrentSize(u"PC1", u"ann", stored), S_OK);
    EXPECT_EQ(stored, 0u);
}

TEST_F(Requests, RestoreSizeAdditionsFromTwoConnectionsAreNeverLost) {
    auto other = server.accepted();
    // Each addition waits for its reply, so additions overlap only between the two connections. A
    // failed ASSERT leaves just this lambda, and the total then falls short.
    auto adds = [this](Client& c) {
        for (int i = 0; i < 500; ++i) {
            Reply r = addSize(c, "PC1", "ann", 1, false);
            ASSERT_EQ(r.type, PKG_ADD_RESTORE_SIZE_REPLY) << std::hex << r.code();
        }
    };
    std::thread a([&] { adds(*client); });
    std::thread b([&] { adds(*other); });
    // Both threads must finish before size() is called, since it uses the same client as the first
    // thread.
    a.join();
    b.join();
    // Two connections times 500 additions of 1; an update overwritten by the other connection
    // would leave less.
    EXPECT_EQ(size(), 1000u);
}

TEST_F(Requests, RestoreSizeNamesMustBePlainAndThoseOfTheClientsTrustedEntry) {
    const std::string names[][2] = {
        {"PC2", "ann"},            // another computer than the client's
        {"PC1", "bob"},            // another user of its computer
        {"", "ann"}, {"PC1", ""},
        {"PC1", "a\\b"}, {"PC1", "a/b"}, {"PC1", "."}, {"PC1", ".."}, {"PC1", "a\nb"},
        {"PC1", std::string(256, 'u')},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n[0] + " / " + n[1]);
        EXPECT_EQ(addSize(*client, n[0], n[1], 1, false).code(), static_cast<std::int32_t>(E_INVALIDARG));
        EXPECT_EQ(getSize(*client, n[0], n[1]).code(), static_cast<std::int32_t>(E_INVALIDARG));
    }
    // The longest name a key takes, for a client trusted under it.
    _DUVA_SERVER_CONFIG c;
    ASSERT_EQ(server.config.loadConfig(c), S_OK);
    // The first client is refused any user but its own, so the 255-character name needs its own
    // trusted entry. It is saved while the server runs and counts for the next handshake.
    c.trustedHosts.push_back(_DUVA_HOST_ITEM{u"127.0.0.1", u"PC1", u16(std::string(255, 'u')), guidOf(7)});
    ASSERT_EQ(server.config.saveConfig(c), S_OK);
    Client longest(server.port);
    ASSERT_EQ(longest.handshake("PC1", std::string(255, 'u'), guidOf(7)), 1);
    Reply added = addSize(longest, "PC1", std::string(255, 'u'), 1, false);
    EXPECT_EQ(added.type, PKG_ADD_RESTORE_SIZE_REPLY) << std::hex << added.code();
}

TEST_F(Requests, ShortPayloadsAreAnsweredWithInvalidArgument) {
    // The handshake last: a failed one takes the acceptance back.
    const std::uint8_t types[] = {PKG_FOLDERS_REQUEST, PKG_ITEM_LIST_REQUEST, PKG_DELETE_ITEM_REQUEST,
                                  PKG_CHECK_FOLDER_EXIST_REQUEST, PKG_ADD_RESTORE_SIZE_REQUEST};
    for (std::uint8_t type : types) {
        SCOPED_TRACE(static_cast<int>(type));
        // The length prefix announces 5 but a single byte follows, so unpacking runs out of data.
        EXPECT_EQ(client->request(type, {5, 0, 0, 0, 'a'}).code(), static_cast<std::int32_t>(E_INVALIDARG));
    }
    // Put and get refuse with a bare word, so they are read apart from the packet replies above.
    for (std::uint8_t type : {PKG_PUT_FILE_REQUEST, PKG_GET_FILE_REQUEST}) {
        client->send(type, {});
        EXPECT_EQ(client->readWord(), static_cast<std::int32_t>(E_INVALIDARG));
    }
    EXPECT_EQ(client->request(PKG_HANDSHAKE_REQUEST, {5, 0, 0, 0, 'a'}).code(), static_cast<std::int32_t>(E_INVALIDARG));
}

TEST_F(Requests, PathsLongerThanTheFileSystemTakesAreRefusedAtOnce) {
    const std::int32_t tooLong = static_cast<std::int32_t>(hresultFromWin32(win32::ERROR_FILENAME_EXCED_RANGE));
    std::string deep = box / "Shared";
    // This adds 40000 characters, far beyond Linux's 4096-byte path limit, while every single name
    // stays short, so only the total length can be at fault.
    for (int i = 0; i < 20000; ++i) deep += "/a";
    // About a mebibyte of payload, the most a request may carry: names of one letter.
    std::string huge = box / "Shared";
    while (huge.size() + 64 < (1u << 19)) huge += "/a";
    struct Case {
        std::uint8_t type;
        std::vector<std::uint8_t> payload;
    } cases[] = {
        {PKG_ITEM_LIST_REQUEST, stringPayload(deep)},
        {PKG_ITEM_LIST_REQUEST, stringPayload(huge)},
        {PKG_FOLDERS_REQUEST, stringPayload(deep)},
        {PKG_DELETE_ITEM_REQUEST, itemPayload(deep)},
        {PKG_CREATE_FOLDER_REQUEST, itemPayload(deep)},
        {PKG_SET_FILE_WRITE_TIME_REQUEST, itemPayload(deep)},
        {PKG_LOCK_SHARE_FOLDER_REQUEST, stringPayload(deep)},
        {PKG_PUT_FILE_REQUEST, widePayload(deep)},
        {PKG_GET_FILE_REQUEST, widePayload(huge)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(k.type) << " of " << k.payload.size() << " bytes");
        client->send(k.type, k.payload);
        // The request type goes along because put and get refuse in a bare word and the others in
        // a reply packet.
        EXPECT_EQ(refusalOf(*client, k.type), tooLong);
    }
    // After nine refusals in a row the same connection still serves an ordinary request.
    EXPECT_EQ(client->request(PKG_GET_RESTORE_ROOT_REQUEST, {}).type, PKG_GET_RESTORE_ROOT_REPLY);
}
