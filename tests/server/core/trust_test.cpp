// Connection requests: trusted hosts, which keep their names whatever a client declares, the
// question to the user outside every lock, names checked before anything uses them, one question
// per peer address and four in all, questions that go with their connection or after their time,
// saves that fail, and a stop while a question is open.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "platform/fs/LibcHooks.h"
#include "platform/error/Win32Error.h"
#include "server/core/ServerFixture.h"

using namespace servertest;

namespace {

constexpr std::uint32_t kSecondLoopback = 0x7F000002u;

_DUVA_HOST_ITEM host(const std::string& name, const std::string& user, const GUID& guid, const std::string& ip = "10.0.0.5") {
    return _DUVA_HOST_ITEM{u16(ip), u16(name), u16(user), guid};
}

// hooks is declared before server, so it is constructed first and destroyed last and is in place
// for the whole life of the server. Tests write their list with trust() first and call
// server.start() only if they need real connections; the others call the handler directly.
class Trust : public ::testing::Test {
protected:
    // Replaces the whole configuration, so entries of an earlier call are gone. A failed ASSERT
    // here leaves this helper only; the calling test is marked failed but runs on.
    void trust(std::vector<_DUVA_HOST_ITEM> hosts) {
        _DUVA_SERVER_CONFIG c;
        c.shareFolders = {u"/srv/share"};
        // A marker: trusted() expects the 3 back, so a save made by the server that lost the
        // fields beside the host list would be noticed.
        c.reserved = 3;
        for (auto& h : hosts) c.trustedHosts.push_back(h);
        ASSERT_EQ(server.config.saveConfig(c), S_OK);
    }
    // Reads the stored configuration afresh, so it shows what was saved and not what the handler
    // holds in memory. It expects a configuration written by trust(), because of the marker.
    HostItemList trusted() {
        _DUVA_SERVER_CONFIG c;
        EXPECT_EQ(server.config.loadConfig(c), S_OK);
        EXPECT_EQ(c.reserved, 3);
        return c.trustedHosts;
    }
    // Comparing the raw bytes before and after is stricter than comparing trusted(): a change in
    // any field shows, not just one in the list.
    std::vector<std::uint8_t> configBytes() { return testenv::readBytes(u8(server.config.path())); }

    libchooks::Scope hooks;
    ServerHarness server;
};

} // namespace

// A handshake never renames a trusted entry: whatever names a trusted identity declares (new
// ones, a retired client's, another entry's), it is accepted without a question as its entry,
// the list stays as it was, and the attempt is logged.
TEST_F(Trust, TrustedClientUnderOtherNamesIsServedAsItsEntryAndRenamesNothing) {
    const _DUVA_HOST_ITEM mine = host("OLDPC", "old", guidOf(1), "192.168.0.9");
    trust({mine, host("PC2", "bob", guidOf(2))});
    const auto before = configBytes();
    // In turn: both names new, a new user on the known computer, the names of the other entry, and
    // names that no entry has. The GUID is the same in all four, and it alone decides.
    const _DUVA_HOST_ITEM declared[] = {host("NEWPC", "new", guidOf(1)), host("OLDPC", "other", guidOf(1)),
                                        host("PC2", "bob", guidOf(1)), host("RETIRED", "u2", guidOf(1))};
    int balloons = 0;
    for (const _DUVA_HOST_ITEM& h : declared) {
        SCOPED_TRACE(u8(h.hostName) + "/" + u8(h.userName));
        // The handler's result and the client's answer run opposite ways: onConnectRequest() gives
        // 0 for accepted and 1 for denied, while Client::handshake() gives 1 for accepted, 0 for
        // denied and -1 when no such answer came.
        EXPECT_EQ(server.handler.onConnectRequest(h), 0);
        EXPECT_EQ(server.prompt.askCount(), 0);
        EXPECT_EQ(server.balloon.shown.load(), ++balloons);
        EXPECT_EQ(server.balloon.lastName(), u"OLDPC") << "the balloon names the entry";
        EXPECT_EQ(configBytes(), before);
        _DUVA_HOST_ITEM found;
        ASSERT_TRUE(server.handler.getTrustedHost(guidOf(1), found));
        EXPECT_EQ(found, mine);
        EXPECT_NE(server.debugLog().find("Trusted client at 10.0.0.5 came as computer " + u8(h.hostName) + ", user " +
                                         u8(h.userName) + ": served as its entry, computer OLDPC, user old"),
                  std::string::npos)
            << server.debugLog();
    }
    // Its own names are nothing to log.
    EXPECT_EQ(server.handler.onConnectRequest(host("OLDPC", "old", guidOf(1))), 0);
    // The user has to be part of the search text: the second pass above logged "came as computer
    // OLDPC, user other", which a search for the computer alone would find.
    EXPECT_EQ(server.debugLog().find("came as computer OLDPC, user old"), std::string::npos);
}

TEST_F(Trust, TrustedClientUnderAnotherEntrysNamesTakesNothingFromIt) {
    trust({host("PCA", "ann", guidOf(1)), host("PCB", "bob", guidOf(2))});
    const HostItemList before = trusted();
    // Should the server ask after all, the handshake would end with 0 instead of 1, so a needless
    // question cannot pass unnoticed.
    server.prompt.answer = ConnectAnswer::Deny;
    server.start();
    // A, trusted, twice under B's names: served as itself, and the list keeps both entries.
    for (int i = 0; i < 2; ++i) {
        // The client lives for one pass, so the second round is a new connection and not a second
        // request on the first.
        Client a(server.port);
        EXPECT_EQ(a.handshake("PCB", "bob", guidOf(1)), 1);
    }
    EXPECT_EQ(trusted(), before);
    // B is still B: admitted without a question.
    Client b(server.port);
    EXPECT_EQ(b.handshake("PCB", "bob", guidOf(2)), 1);
    EXPECT_EQ(server.prompt.askCount(), 0);
    EXPECT_EQ(trusted(), before);
}

TEST_F(Trust, AnEntryNamesARestoreFolderOnlyWhenItsNamesAndIdentityAreItsAlone) {
    // Lists written before entries were kept apart: one name held by two identities, one
    // identity under two names.
    trust({host("PC1", "ann", guidOf(1)), host("PC1", "ann", guidOf(2)), host("PC3", "cid", guidOf(3)),
           host("PC4", "dan", guidOf(3)), host("PC5", "eve", guidOf(5), "10.0.0.9")});
    // 1 and 2 share their names, 3 stands under two names, and 9 is in no entry. In the first two
    // cases a match exists but is ambiguous, and that counts as not found.
    for (std::uint8_t seed : {1, 2, 3, 9}) {
        SCOPED_TRACE(static_cast<int>(seed));
        _DUVA_HOST_ITEM found;
        EXPECT_FALSE(server.handler.getTrustedHost(guidOf(seed), found));
    }
    _DUVA_HOST_ITEM found;
    ASSERT_TRUE(server.handler.getTrustedHost(guidOf(5), found));
    EXPECT_EQ(found, host("PC5", "eve", guidOf(5), "10.0.0.9"));
}

TEST_F(Trust, NewGuidWithKnownNamesIsAskedAndTrustReplacesTheGuid) {
    trust({host("PC1", "ann", guidOf(1))});
    const auto before = configBytes();
    server.prompt.answer = ConnectAnswer::Accept;
    // The names match an entry but the GUID does not, so the client is not taken for the trusted
    // one: names alone admit nobody.
    EXPECT_EQ(server.handler.onConnectRequest(host("PC1", "ann", guidOf(7))), 0);
    EXPECT_EQ(server.prompt.askCount(), 1);
    // Accepted this time only: nothing to write.
    EXPECT_EQ(configBytes(), before);

    server.prompt.answer = ConnectAnswer::AcceptTrust;
    // GUID 7 is in no entry, so the entry is found by its names and its GUID goes from 1 to 7. The
    // size of 1 checked below shows that it was replaced and not added beside the old one.
    EXPECT_EQ(server.handler.onConnectRequest(host("PC1", "ann", guidOf(7))), 0);
    auto hosts = trusted();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts.front().guid, guidOf(7));
    // One balloon for each accepted request, including the first, which left nothing in the list.
    EXPECT_EQ(server.balloon.shown.load(), 2);
}

TEST_F(Trust, NewClientTrustedIsAppendedAtTheEnd) {
    trust({host("PC1", "ann", guidOf(1))});
    server.prompt.answer = ConnectAnswer::AcceptTrust;
    // Neither the GUID nor the names are known, so there is no entry to replace and the list grows
    // from one to two.
    EXPECT_EQ(server.handler.onConnectRequest(host("PC3", "cid", guidOf(3))), 0);
    auto hosts = trusted();
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts.back(), host("PC3", "cid", guidOf(3)));
}

TEST_F(Trust, WithoutADisplayOnlyTrustedClientsConnect) {
    trust({host("PC1", "ann", guidOf(1))});
    // A handler given the configuration alone, with no prompt and no balloon. It reads the list
    // that trust() stored; with nobody to ask, an unknown client is denied and not let in.
    CNetworkHandler headless(&server.config);
    EXPECT_EQ(headless.onConnectRequest(host("PC1", "ann", guidOf(1))), 0);
    EXPECT_EQ(headless.onConnectRequest(host("PC9", "eve", guidOf(9))), 1);
    EXPECT_EQ(trusted().size(), 1u);
}

TEST_F(Trust, ConfigurationThatCannotBeReadIsJudgedAsTheDefault) {
    // Three bytes that are no configuration take the place of the file. The default has no trusted
    // hosts, so the client must be asked about, and the unreadable bytes are kept beside the file
    // under ".bad".
    testenv::writeBytes(u8(server.config.path()), {1, 2, 3});
    server.prompt.answer = ConnectAnswer::Deny;
    EXPECT_EQ(server.handler.onConnectRequest(host("PC1", "ann", guidOf(1))), 1);
    EXPECT_EQ(server.prompt.askCount(), 1);
    EXPECT_EQ(testenv::readBytes(u8(server.config.path()) + ".bad"), std::vector<std::uint8_t>({1, 2, 3}));
}

TEST_F(Trust, DeniedHandshakeIsAnsweredWithZeroAndWritesNothing) {
    trust({host("PC1", "ann", guidOf(1))});
    const auto before = configBytes();
    server.prompt.answer = ConnectAnswer::Deny;
    server.start();
    Client c(server.port);
    EXPECT_EQ(c.handshake("PC9", "eve", guidOf(9)), 0);
    EXPECT_EQ(configBytes(), before);
    ASSERT_EQ(server.prompt.asked.size(), 1u);
    // The address is that of the connection: the handshake itself carries two names and a GUID and
    // no address, so a client has no say in what the user is shown there.
    EXPECT_EQ(server.prompt.asked.front(), host("PC9", "eve", guidOf(9), "127.0.0.1"));
    EXPECT_EQ(server.balloon.shown.load(), 0);
}

TEST_F(Trust, NamesThatCouldMisleadAreRefusedBeforeAnyoneIsAsked) {
    server.start();
    // Each row has one bad field and two good ones, so a refusal can be blamed on that field.
    // U+202E and U+2066 change the direction in which text is displayed; slashes, "." and ".."
    // have a meaning in paths.
    struct Case {
        std::u16string computer, user;
        GUID guid;
    } cases[] = {
        {u"", u"ann", guidOf(1)},
        {u"PC1", u"", guidOf(1)},
        {std::u16string(257, u'p'), u"ann", guidOf(1)},
        {u"PC1", std::u16string(257, u'a'), guidOf(1)},
        {u"PC\u0001", u"ann", guidOf(1)},
        {u"PC1", u"an\nn", guidOf(1)},
        {u"PC1", u"ann\u007F", guidOf(1)},
        {u"PC1", u"\u202Enna", guidOf(1)},
        {u"PC\u2066", u"ann", guidOf(1)},
        {u"a/b", u"ann", guidOf(1)},
        {u"a\\b", u"ann", guidOf(1)},
        {u".", u"ann", guidOf(1)},
        {u"..", u"ann", guidOf(1)},
        {u"PC1", u"ann", GUID{}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(u8(k.computer) + " / " + u8(k.user));
        Client c(server.port);
        // Packed by hand in the order computer, user, GUID, because these names have to reach the
        // server as the exact UTF-16 units of the table.
        Reply r = c.request(PKG_HANDSHAKE_REQUEST, payloadOf([&](CDataPacker& p) {
                                p.packString(k.computer);
                                p.packString(k.user);
                                p.packGuid(k.guid);
                            }));
        // A refused name is an error code and not the 0 of a denial, so the two can be told apart.
        EXPECT_EQ(r.code(), static_cast<std::int32_t>(E_INVALIDARG));
    }
    EXPECT_EQ(server.prompt.askCount(), 0);
    // The longest names that are allowed are asked about.
    Client c(server.port);
    // The limit lies between this case and the table: 256 characters pass, 257 are refused. The
    // prompt's answer was not set in this test, and its default accepts.
    EXPECT_EQ(c.handshake(std::string(256, 'p'), std::string(256, 'a'), guidOf(1)), 1);
    EXPECT_EQ(server.prompt.askCount(), 1);
}

TEST_F(Trust, SaveThatFailsIsTheHandshakesAnswer) {
    trust({host("PC1", "ann", guidOf(1))});
    server.prompt.answer = ConnectAnswer::AcceptTrust;
    server.start();
    // Set only after trust() has stored its list, since that save must succeed. The fault hits
    // renames onto the configuration file; for other targets the hook returns 0, no error.
    libchooks::renameFault = [](const char*, const char* to) { return libchooks::endsWith(to, "/Config.dvu") ? EIO : 0; };
    const std::int32_t failed = static_cast<std::int32_t>(platform::hresultFromErrno(EIO));
    Client asked(server.port);
    // -1 stands for a reply that is neither accepted nor denied; last keeps that reply, and its
    // code is the HRESULT made from EIO.
    EXPECT_EQ(asked.handshake("PC3", "cid", guidOf(3)), -1);
    EXPECT_EQ(asked.last.code(), failed);
    // Being in the list already does not spare a client: its handshake gets the same error.
    Client known(server.port);
    EXPECT_EQ(known.handshake("PC1", "ann", guidOf(1)), -1);
    EXPECT_EQ(known.last.code(), failed);
    // Neither counts as accepted: both connections end.
    EXPECT_TRUE(asked.endedByServer());
    EXPECT_TRUE(known.endedByServer());
    // Taken out before the list is read back. One entry then means that PC3 was not stored,
    // although the user had agreed to trust it.
    libchooks::renameFault = nullptr;
    EXPECT_EQ(trusted().size(), 1u);
}

TEST_F(Trust, TwoClientsTrustedAtOnceAreBothKept) {
    trust({});
    server.prompt.answer = ConnectAnswer::AcceptTrust;
    // While held, questions stay open until release() lets a number of them be answered. Waiting
    // for two of them proves that they overlap, so neither save can simply follow the other
    // client's whole handshake.
    server.prompt.hold();
    server.start();
    // The second client needs an address of its own: from the same one it would be denied at once
    // while the first question is open.
    Client a(server.port), b(server.port, kSecondLoopback);
    // handshake() blocks until the question is answered, so it runs on a thread of its own while
    // this one releases the prompt.
    auto ra = std::async(std::launch::async, [&] { return a.handshake("PCA", "ann", guidOf(1)); });
    auto rb = std::async(std::launch::async, [&] { return b.handshake("PCB", "bob", guidOf(2)); });
    ASSERT_TRUE(server.prompt.waitForWaiting(2));
    server.prompt.release(2);
    EXPECT_EQ(ra.get(), 1);
    EXPECT_EQ(rb.get(), 1);
    auto hosts = trusted();
    ASSERT_EQ(hosts.size(), 2u);
    // A set, because the order in which the two answers are handled, and so the order of the
    // entries, is not fixed.
    std::set<std::string> names;
    for (const auto& h : hosts) names.insert(u8(h.hostName) + "@" + u8(h.ip));
    EXPECT_EQ(names, (std::set<std::string>{"PCA@127.0.0.1", "PCB@127.0.0.2"}));
}

TEST_F(Trust, SecondHandshakeFromAnAddressWithAnOpenQuestionIsDeniedAtOnce) {
    trust({});
    server.prompt.hold();
    server.start();
    Client first(server.port);
    auto r1 = std::async(std::launch::async, [&] { return first.handshake("PCA", "ann", guidOf(1)); });
    ASSERT_TRUE(server.prompt.waitForWaiting(1));
    // Same address as the first client, but other names and another GUID: the address is what
    // counts for the limit of one question.
    Client second(server.port);
    EXPECT_EQ(second.handshake("PCB", "bob", guidOf(2)), 0);
    EXPECT_EQ(server.prompt.askCount(), 1);
    server.prompt.release(1);
    EXPECT_EQ(r1.get(), 1);
    // The log names the clients, never their identities.
    const std::string log = server.debugLog();
    EXPECT_NE(log.find("Handshake from 127.0.0.1: computer PCA, user ann: accepted"), std::string::npos) << log;
    EXPECT_NE(log.find("computer PCB, user bob: denied"), std::string::npos) << log;
    for (const GUID& g : {guidOf(1), guidOf(2)}) {
        char hex[16];
        // Data1 makes up the first eight hex digits of a GUID's usual text form. Both spellings
        // are searched for, since the log could write them in either case.
        std::snprintf(hex, sizeof hex, "%08X", g.Data1);
        EXPECT_EQ(log.find(hex), std::string::npos);
        std::snprintf(hex, sizeof hex, "%08x", g.Data1);
        EXPECT_EQ(log.find(hex), std::string::npos);
    }
}

TEST_F(Trust, StopWhileAQuestionIsOpenDeniesItAndReturnsSoon) {
    trust({});
    const auto before = configBytes();
    // Had the stop let this answer through, an entry would have been written; the unchanged bytes
    // show that a stop is not taken for consent.
    server.prompt.answer = ConnectAnswer::AcceptTrust;
    server.prompt.hold();
    server.start();
    Client c(server.port);
    auto r = std::async(std::launch::async, [&] { return c.handshake("PCA", "ann", guidOf(1)); });
    ASSERT_TRUE(server.prompt.waitForWaiting(1));
    const auto begin = std::chrono::steady_clock::now();
    // Nothing releases the held question, so stop() has to end it by itself; otherwise it would
    // wait for the question's own time limit.
    server.stop();
    EXPECT_LT(nettest::secondsSince(begin), 2.0);
    // Denied (or cut off by the stop before the answer went out), and nothing written.
    const int answer = r.get();
    // -1 is accepted only when no reply arrived. An error code sent as a reply would fail here.
    EXPECT_TRUE(answer == 0 || (answer == -1 && !c.last.ok)) << answer;
    EXPECT_EQ(configBytes(), before);
    EXPECT_EQ(server.balloon.shown.load(), 0);
}

// updateTrustedHost() is static and works on the configuration it is handed. It looks for the GUID
// first and turns to the names only when no entry has that GUID.
TEST(TrustedHostUpdate, GuidFirstThenNamesAndSeveralEntriesAtOnce) {
    _DUVA_SERVER_CONFIG c;
    c.trustedHosts = {host("A", "a", guidOf(1)), host("A", "a", guidOf(2)), host("A", "a", guidOf(3))};
    // Names that differ for the GUID: only that entry changes.
    _DUVA_SERVER_CONFIG byGuid = c;
    EXPECT_EQ(CNetworkHandler::updateTrustedHost(byGuid, host("B", "b", guidOf(2))), 1);
    EXPECT_EQ(byGuid.trustedHosts, (HostItemList{host("A", "a", guidOf(1)), host("B", "b", guidOf(2)), host("A", "a", guidOf(3))}));
    // A new GUID with those names: every entry of the names takes it.
    _DUVA_SERVER_CONFIG byNames = c;
    // The result says whether anything changed and does not count: three entries take GUID 9 and
    // it is still 1.
    EXPECT_EQ(CNetworkHandler::updateTrustedHost(byNames, host("A", "a", guidOf(9))), 1);
    for (const auto& h : byNames.trustedHosts) EXPECT_EQ(h.guid, guidOf(9));
    // Everything equal but the address: nothing changes.
    _DUVA_SERVER_CONFIG one;
    one.trustedHosts = {host("A", "a", guidOf(1))};
    _DUVA_SERVER_CONFIG same = one;
    EXPECT_EQ(CNetworkHandler::updateTrustedHost(same, host("A", "a", guidOf(1), "1.1.1.1")), 0);
    EXPECT_EQ(same, one);
}

TEST(TrustedHostUpdate, NoGuidMovesOntoNamesAnotherEntryHolds) {
    const HostItemList two = {host("A", "a", guidOf(1)), host("B", "b", guidOf(2))};
    // In the first row, renaming entry 1 to B would leave two entries named B, so nothing changes.
    // In the second the names find entry B, whose GUID goes from 2 to 9. In the third C is free,
    // so entry 1 is renamed.
    struct Case {
        const char* what;
        _DUVA_HOST_ITEM item;
        HostItemList after;
    } cases[] = {
        {"a known GUID under names another entry holds", host("B", "b", guidOf(1)), two},
        {"a new GUID under known names", host("B", "b", guidOf(9)), {host("A", "a", guidOf(1)), host("B", "b", guidOf(9))}},
        {"a known GUID under free names", host("C", "c", guidOf(1)), {host("C", "c", guidOf(1)), host("B", "b", guidOf(2))}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        _DUVA_SERVER_CONFIG c;
        c.trustedHosts = two;
        const int changed = CNetworkHandler::updateTrustedHost(c, k.item);
        EXPECT_EQ(c.trustedHosts, k.after);
        EXPECT_EQ(changed, k.after == two ? 0 : 1);
    }
}

namespace {

// Sends the request without waiting for the reply, unlike Client::handshake(), so a single thread
// can have several questions open.
void sendHandshake(Client& c, const std::string& computer, const GUID& guid) {
    c.send(PKG_HANDSHAKE_REQUEST, payloadOf([&](CDataPacker& p) {
               p.packString(u16(computer));
               p.packString(u"eve");
               p.packGuid(guid);
           }));
}

} // namespace

TEST_F(Trust, AtMostFourQuestionsAreOpenTheOthersAreDeniedAtOnceAndTrustedClientsWaitForNone) {
    trust({host("PC1", "ann", guidOf(1))});
    server.prompt.hold();
    server.start();
    std::vector<std::unique_ptr<Client>> asking;
    for (std::uint32_t i = 0; i < 4; ++i) {
        asking.push_back(std::make_unique<Client>(server.port, kSecondLoopback + i));
        sendHandshake(*asking.back(), "PCQ" + std::to_string(i), guidOf(static_cast<std::uint8_t>(10 + i)));
    }
    ASSERT_TRUE(server.prompt.waitForWaiting(4));
    // Each from an address of its own, and still nobody asks the user about them.
    for (std::uint32_t i = 4; i < 6; ++i) {
        Client late(server.port, kSecondLoopback + i);
        EXPECT_EQ(late.handshake("PCL", "eve", guidOf(static_cast<std::uint8_t>(20 + i))), 0);
        EXPECT_TRUE(late.endedByServer());
    }
    EXPECT_EQ(server.prompt.askCount(), 4);
    Client trusted(server.port);
    EXPECT_EQ(trusted.handshake("PC1", "ann", guidOf(1)), 1);
    // Once one is answered there is room for the next.
    server.prompt.release(1);
    // Without this wait the next request could arrive while the answered question still counts,
    // and be denied as the fifth.
    ASSERT_TRUE(server.prompt.waitForOpen(3));
    Client next(server.port, kSecondLoopback + 9);
    sendHandshake(next, "PCN", guidOf(30));
    EXPECT_TRUE(server.prompt.waitForWaiting(4));
    // The four first ones and this one. The two late clients and the trusted one were not asked
    // about.
    EXPECT_EQ(server.prompt.askCount(), 5);
    server.prompt.release(4);
}

TEST_F(Trust, AQuestionGoesWithItsConnection) {
    trust({});
    server.prompt.hold();
    server.start();
    {
        // The end of this block closes the connection while its question is still held, so nothing
        // but the closing can end the question.
        Client leaving(server.port);
        sendHandshake(leaving, "PCA", guidOf(7));
        ASSERT_TRUE(server.prompt.waitForWaiting(1));
    }
    EXPECT_TRUE(server.prompt.waitForOpen(0));
    EXPECT_EQ(server.prompt.withdrawnCount(), 1);
    // Waits until the server has let go of the old connection, so that the log line is there and
    // the address is free for the new request.
    ASSERT_TRUE(server.waitForConnections(0));
    EXPECT_NE(server.debugLog().find("The connection request of 127.0.0.1 was withdrawn: its connection ended"),
              std::string::npos)
        << server.debugLog();
    // Its address may be asked about again.
    Client again(server.port);
    sendHandshake(again, "PCA", guidOf(7));
    EXPECT_TRUE(server.prompt.waitForWaiting(1));
    EXPECT_EQ(server.prompt.askCount(), 2);
    server.prompt.release(1);
}

TEST_F(Trust, AQuestionNobodyAnswersIsDeniedAfterItsTime) {
    trust({});
    const auto before = configBytes();
    // Shortened before start(), so that the test need not wait out the usual time.
    server.seams.admission.question = std::chrono::milliseconds(1500);
    // With this answer a wrongly accepted question would also write an entry, which the comparison
    // of the bytes would show.
    server.prompt.answer = ConnectAnswer::AcceptTrust;
    server.prompt.hold();
    server.start();
    Client c(server.port);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(c.handshake("PCA", "ann", guidOf(7)), 0);
    const double took = nettest::secondsSince(begin);
    // A little under the 1.5 seconds, to allow for the grain of the timers. The lower bound proves
    // that the denial was not immediate, the upper one that the limit ended the wait.
    EXPECT_GE(took, 1.4);
    EXPECT_LT(took, 4.0);
    EXPECT_TRUE(c.endedByServer());
    EXPECT_EQ(configBytes(), before);
    EXPECT_NE(server.debugLog().find("was withdrawn: nobody answered it in time"), std::string::npos);
}
