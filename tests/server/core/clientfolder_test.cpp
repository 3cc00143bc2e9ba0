// One restore folder per client, bound to its trust: a connection reaches the restore store
// only in <restore root>/<computer>/<user> of the trusted entry its identity matched, and reads
// or changes only that entry's restore size. Names it declares, its own or another client's,
// move it nowhere; a client accepted without trust has no folder there at all.
#include <gtest/gtest.h>

#include "engine/restore/RestorePoint.h"
#include "server/core/ServerFixture.h"

using namespace servertest;

namespace {

// The address is the same in each entry and is not the loopback address the clients connect from,
// so an entry is told from the others by its names and GUID.
_DUVA_HOST_ITEM entry(const char16_t* computer, const char16_t* user, const GUID& guid) {
    return _DUVA_HOST_ITEM{u"10.0.0.5", computer, user, guid};
}

// One case: who connects, which folder its identity entitles it to, and whose folder it aims at.
// The declared names and the own names differ where a client claims to be another computer.
struct Intruder {
    const char* what;
    std::string computer, user;   // declared in the handshake
    GUID guid;
    std::string ownComputer, ownUser;   // the folder it may reach; empty: none
    std::string victimComputer, victimUser;
};

// Found by argument-dependent lookup, so a failing case prints its sentence instead of the raw
// bytes of the struct.
void PrintTo(const Intruder& k, std::ostream* os) { *os << k.what; }

// The GUID decides the own folder: guidOf(1) belongs to the entry PCA/ann, so declaring OTHERPC
// must still lead to PCA/ann. The second case differs from its victim in the user alone, and
// guidOf(9) is in no entry.
const Intruder kIntruders[] = {
    {"trusted client under another trusted computer's names", "OTHERPC", "ann", guidOf(1), "PCA", "ann", "OTHERPC",
     "ann"},
    {"trusted user of one computer and another user's folder", "WIREPC1", "bob", guidOf(3), "WIREPC1", "bob", "WIREPC1",
     "wireuser"},
    {"client accepted once, under names nobody trusts", "PC9", "eve", guidOf(9), "", "", "PC9", "eve"},
};

class ClientFolder : public ::testing::TestWithParam<Intruder> {
protected:
    void SetUp() override {
        testenv::makeDirs(share);
        testenv::writeText(share + "/file.txt", "shared");
        _DUVA_SERVER_CONFIG c;
        c.shareFolders = {u16(share)};
        c.trustedHosts = {entry(u"PCA", u"ann", guidOf(1)), entry(u"OTHERPC", u"ann", guidOf(2)),
                          entry(u"WIREPC1", u"bob", guidOf(3)), entry(u"WIREPC1", u"wireuser", guidOf(4))};
        ASSERT_EQ(server.config.saveConfig(c), S_OK);
        // Only victims get a folder and a size. PC9/eve gets them too, so its refusal cannot come
        // from the folder being absent; PCA/ann and WIREPC1/bob start with nothing.
        for (const char* owner : {"OTHERPC/ann", "WIREPC1/wireuser", "PC9/eve"}) {
            testenv::makeDirs(restore + "/" + owner + "/0001/stamp");
            testenv::writeText(restore + "/" + owner + "/0001/stamp/a.txt", owner);
            const std::string names = owner;
            const auto slash = names.find('/');
            ASSERT_EQ(CRestorePoint::setCurrentSize(u16(names.substr(0, slash)), u16(names.substr(slash + 1)), 777), S_OK);
        }
        // PC9 matches no entry and gets in by this answer alone.
        server.prompt.answer = ConnectAnswer::Accept;
        server.start();
    }

    // Reads the store directly rather than over the wire, so the check does not depend on the
    // replies under test.
    std::uint64_t storedSize(const std::string& computer, const std::string& user) {
        std::uint64_t v = 0;
        EXPECT_EQ(CRestorePoint::getCurrentSize(u16(computer), u16(user), v), S_OK);
        return v;
    }
    // A get ends after the two names; an add goes on with an amount and a flag word.
    static std::vector<std::uint8_t> sizePayload(const std::string& computer, const std::string& user, bool add) {
        return payloadOf([&](CDataPacker& p) {
            p.packString(u16(computer));
            p.packString(u16(user));
            if (add) {
                p.packUInt64(777);
                p.packInt32(1);
            }
        });
    }
    // Every request that reaches the restore store, aimed at `folder`; each must be refused.
    void expectAllRefused(Client& c, const std::string& folder, const std::string& computer, const std::string& user) {
        const std::string point = folder + "/0001";
        auto with = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        // The backup's source is a shared file, so only its target, a path relative to the restore
        // root, can be the reason for refusal.
        const Request requests[] = {
            {PKG_GET_FILE_REQUEST, widePayload(point + "/stamp/a.txt")},
            {PKG_PUT_FILE_REQUEST, widePayload(point + "/stamp/a.txt")},
            {PKG_CHECK_RESTORE_FOLDER_EXIST_REQUEST, stringPayload(point)},
            {PKG_DELETE_RECURSIVE_FOLDER_REQUEST, stringPayload(point)},
            {PKG_ITEM_LIST_REQUEST, stringPayload(folder)},
            {PKG_DELETE_ITEM_REQUEST, itemPayload(point + "/stamp/a.txt")},
            {PKG_BACKUP_ITEM_REQUEST, with(itemPayload(share + "/file.txt"), stringPayload(computer + "/" + user + "/0002"))},
        };
        // All requests share one connection, so a refusal has to leave it open. A refused put must
        // not wait for file data either: none is sent, and the next request would be taken for it.
        for (const Request& r : requests) {
            SCOPED_TRACE(static_cast<int>(r.type));
            c.send(r.type, r.payload);
            EXPECT_EQ(refusalOf(c, r.type), static_cast<std::int32_t>(E_ACCESSDENIED));
        }
        // Any error code passes here; only the kind of reply is checked.
        for (std::uint8_t type : {PKG_ADD_RESTORE_SIZE_REQUEST, PKG_GET_RESTORE_SIZE_REQUEST}) {
            SCOPED_TRACE(static_cast<int>(type));
            Reply r = c.request(type, sizePayload(computer, user, type == PKG_ADD_RESTORE_SIZE_REQUEST));
            EXPECT_EQ(r.type, PKG_ERROR_REPORT);
        }
    }

    // Member order matters: share needs box, and restore needs server. Destruction runs backwards,
    // so the server stops before the shared folder goes.
    testenv::TempDir box;
    std::string share = box / "share";
    ServerHarness server;
    std::string restore = server.restoreRoot();
};

} // namespace

TEST_P(ClientFolder, OnlyTheTrustedEntrysFolderAndSizeAreReached) {
    const Intruder& k = GetParam();
    // Taken before the handshake, so a folder made by merely connecting would show as well.
    const std::string before = treeDigest({restore, share});
    Client c(server.port);
    ASSERT_EQ(c.handshake(k.computer, k.user, k.guid), 1);
    expectAllRefused(c, restore + "/" + k.victimComputer + "/" + k.victimUser, k.victimComputer, k.victimUser);
    // Must come before the client's own folder is created below, which changes the tree
    // legitimately.
    EXPECT_EQ(treeDigest({restore, share}), before);
    EXPECT_EQ(storedSize(k.victimComputer, k.victimUser), 777u);

    if (!k.ownComputer.empty()) {
        // Its own folder, that of the entry its identity matched, is served.
        const std::string own = restore + "/" + k.ownComputer + "/" + k.ownUser;
        // SetUp made no such folder, and the digests showed none appearing since, so the existence
        // check that follows proves this request created it.
        Reply made = c.request(PKG_CREATE_FOLDER_REQUEST, itemPayload(own + "/0001", 1));
        EXPECT_EQ(made.type, PKG_CREATE_FOLDER_REPLY) << std::hex << made.code();
        Reply exists = c.request(PKG_CHECK_RESTORE_FOLDER_EXIST_REQUEST, stringPayload(own + "/0001"));
        ASSERT_EQ(exists.type, PKG_CHECK_RESTORE_FOLDER_EXIST_REPLY) << std::hex << exists.code();
        EXPECT_EQ(int32At(exists.payload), 1);
        // Sends the matched entry's names, not the declared ones: in the first case PCA/ann,
        // though the handshake said OTHERPC/ann. No size was stored before, so adding 5 must give
        // exactly 5.
        Reply added = c.request(PKG_ADD_RESTORE_SIZE_REQUEST, payloadOf([&](CDataPacker& p) {
                                    p.packString(u16(k.ownComputer));
                                    p.packString(u16(k.ownUser));
                                    p.packUInt64(5);
                                    p.packInt32(0);
                                }));
        EXPECT_EQ(added.type, PKG_ADD_RESTORE_SIZE_REPLY) << std::hex << added.code();
        EXPECT_EQ(storedSize(k.ownComputer, k.ownUser), 5u);
    }

    // The trusted hosts are as they were, and the owner of the folder is still served there.
    _DUVA_SERVER_CONFIG after;
    ASSERT_EQ(server.config.loadConfig(after), S_OK);
    // Being accepted must neither add an entry for PC9 nor rename PCA to OTHERPC.
    EXPECT_EQ(after.trustedHosts,
              (HostItemList{entry(u"PCA", u"ann", guidOf(1)), entry(u"OTHERPC", u"ann", guidOf(2)),
                            entry(u"WIREPC1", u"bob", guidOf(3)), entry(u"WIREPC1", u"wireuser", guidOf(4))}));
    // From here on an accepted handshake can only come from trust, not from the prompt.
    server.prompt.answer = ConnectAnswer::Deny;
    // OTHERPC/ann is guidOf(2) and WIREPC1/wireuser is guidOf(4); for PC9 the value goes unused,
    // since no entry owns that folder.
    const GUID ownerGuid = k.victimComputer == "OTHERPC" ? guidOf(2) : guidOf(4);
    if (k.victimComputer != "PC9") {
        Client owner(server.port);
        ASSERT_EQ(owner.handshake(k.victimComputer, k.victimUser, ownerGuid), 1);
        Reply r = owner.request(PKG_CHECK_RESTORE_FOLDER_EXIST_REQUEST,
                                stringPayload(restore + "/" + k.victimComputer + "/" + k.victimUser + "/0001"));
        ASSERT_EQ(r.type, PKG_CHECK_RESTORE_FOLDER_EXIST_REPLY) << std::hex << r.code();
        EXPECT_EQ(int32At(r.payload), 1);
    }
}

// Test names may not hold the spaces and commas of the descriptions, so cases are named by
// position, Case0 to Case2; reordering the table renames them.
INSTANTIATE_TEST_SUITE_P(Clients, ClientFolder, ::testing::ValuesIn(kIntruders),
                         [](const ::testing::TestParamInfo<Intruder>& info) { return "Case" + std::to_string(info.index); });
