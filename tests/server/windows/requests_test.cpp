// Connection requests put to the server's user through the connection request dialog, against
// the server's core on loopback: the request cases (trusted, under new names, new identity, new
// client, Deny), two requests open at once, a request whose client leaves, and a stop with a
// request open; the Options dialog's trusted hosts, port and start at logon.
#include <QTest>

#include <future>
#include <thread>

#include "client/core/ClientTestSupport.h"
#include "server/core/ServerFixture.h"
#include "server/windows/AcceptDlg.h"
#include "server/windows/DialogConnectPrompt.h"
#include "server/windows/HostHistoryDlg.h"
#include "server/windows/ServerDialogIds.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUi.h"
#include "ui/qt/KavoListCtrl.h"
#include "ui/qt/LayoutInspector.h"

DUVA_QT_UI_TESTS();

namespace pw = platform::window;
namespace rq = server_dialog::request;
namespace op = server_dialog::options;
using servertest::guidOf;
using servertest::u16;
using servertest::u8;

namespace {

// The address is fixed to loopback, so tests tell entries apart by names and identity alone.
_DUVA_HOST_ITEM host(const char* name, const char* user, const GUID& guid) {
    _DUVA_HOST_ITEM h;
    h.ip = u"127.0.0.1";
    h.hostName = u16(name);
    h.userName = u16(user);
    h.guid = guid;
    return h;
}

// A real server socket whose handler puts unknown clients to the dialog prompt. The dialogs live
// on the test's thread, so clients run on threads of their own while the test waits by serving
// window messages and clicks the buttons itself.
class ServerRequestsTest : public ::testing::Test {
protected:
    ServerRequestsTest() {
        h.stop();
        socket = std::make_unique<CServerSideSocket>(h.seams);
        // The port is read back after creation, so clients connect to whatever port the socket was
        // given.
        EXPECT_EQ(socket->create(&handler, 0, 0), S_OK);
        port = socket->port();
    }
    ~ServerRequestsTest() override {
        // The stop test has already made both calls itself, so here they run a second time and
        // must bear that.
        handler.cancelConnectRequests();
        socket->destroy();
    }

    // Starts from a default configuration, so a call replaces the whole stored list and resets the
    // other settings too. A failed save ends only this helper, not the test calling it.
    void trust(std::vector<_DUVA_HOST_ITEM> hosts) {
        _DUVA_SERVER_CONFIG c;
        c.trustedHosts.assign(hosts.begin(), hosts.end());
        ASSERT_EQ(h.config.saveConfig(c), S_OK);
    }
    // Loads into a fresh record, so the tests see what was saved.
    _DUVA_SERVER_CONFIG stored() {
        _DUVA_SERVER_CONFIG c;
        EXPECT_EQ(h.config.loadConfig(c), S_OK);
        return c;
    }
    // A handshake on a thread of its own, from a loopback address: its answer byte.
    std::future<int> handshake(const char* computer, const char* user, const GUID& guid,
                               std::uint32_t from = INADDR_LOOPBACK) {
        // std::launch::async is needed: a deferred call would run inside get() on the test's
        // thread, which has to serve the dialog. The capture copies the name pointers, not the
        // texts, so callers must pass strings that outlive the thread, such as literals.
        return std::async(std::launch::async, [=, this] {
            servertest::Client c(port, from);
            return c.handshake(computer, user, guid);
        });
    }
    // Waits, serving the window's messages, until `count` requests are open.
    bool waitForDialogs(std::size_t count) {
        // The count must match exactly, so 0 waits for every dialog to close. False after ten
        // seconds.
        return qttest::waitUntil([&] { return prompt.openDialogs().size() == count; }, std::chrono::seconds(10));
    }
    // Finds a dialog by the computer name it shows and returns the first match, so requests open
    // together need different names. Null when none shows it.
    CAcceptDlg* openDialogFor(const char* computer) {
        for (CAcceptDlg* d : prompt.openDialogs())
            if (u8(d->itemText(rq::IDC_HOST)) == computer) return d;
        return nullptr;
    }
    int answered(std::future<int>& f) {
        // Polls with a zero wait, because a plain get() would block the thread that the dialogs
        // need for their messages.
        EXPECT_TRUE(qttest::waitUntil([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                      std::chrono::seconds(10)));
        return f.get();
    }

    // The order of these members matters. The handler points into h and at the prompt, and the
    // socket is given the handler, so each is declared after what it uses and destroyed before it.
    servertest::ServerHarness h;
    clienttest::EnglishUiFile texts;
    CDialogConnectPrompt prompt{{}};
    CNetworkHandler handler{&h.config, &prompt, &h.balloon};
    std::unique_ptr<CServerSideSocket> socket;
    std::uint16_t port = 0;
};

} // namespace

// The identity decides, not the names: guid 1 matches the entry, so NEWNAME / bob gets in with
// answer 1 and no dialog. Neither the stored entry nor the balloon takes the names the client
// sent.
TEST_F(ServerRequestsTest, ATrustedIdentityWithNewNamesIsAcceptedWithoutAQuestionUnderItsEntrysNames) {
    trust({host("OLDNAME", "ann", guidOf(1))});
    auto answer = handshake("NEWNAME", "bob", guidOf(1));
    EXPECT_EQ(answered(answer), 1);
    EXPECT_TRUE(prompt.openDialogs().empty());
    const _DUVA_SERVER_CONFIG c = stored();
    ASSERT_EQ(c.trustedHosts.size(), 1u);
    EXPECT_EQ(c.trustedHosts.front().hostName, u"OLDNAME");
    EXPECT_EQ(c.trustedHosts.front().userName, u"ann");
    EXPECT_EQ(h.balloon.shown, 1);
    EXPECT_EQ(h.balloon.lastName(), u"OLDNAME");
}

TEST_F(ServerRequestsTest, TheUsersAnswerDecidesAndTrustChangesTheTrustedHosts) {
    struct Case {
        const char* what;
        GUID trusted;      // the one stored entry: PC1 / ann
        GUID client;
        bool accept, tick;
        int answer;
        std::vector<GUID> after;   // the stored entries' identities afterwards
    };
    // In each case the client has the stored names but identity 2 instead of 1, which is enough to
    // open a request. Only accepting with the tick set changes the entry; the third case sets the
    // tick as well, to show that Deny overrides it.
    const std::vector<Case> cases = {
        {"same names, new identity, trusted: the entry takes the identity", guidOf(1), guidOf(2), true, true, 1,
         {guidOf(2)}},
        {"same names, new identity, not trusted: nothing changes", guidOf(1), guidOf(2), true, false, 1, {guidOf(1)}},
        {"denied: nothing changes", guidOf(1), guidOf(2), false, true, 0, {guidOf(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trust({host("PC1", "ann", c.trusted)});
        // Read after trust(), which writes the file itself, so a later difference can only come
        // from the answer.
        const std::string before = testenv::readText(u8(h.config.path()));
        auto answer = handshake("PC1", "ann", c.client);
        ASSERT_TRUE(waitForDialogs(1));
        CAcceptDlg* dialog = openDialogFor("PC1");
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(dialog->itemText(rq::IDC_USER), u"ann");
        EXPECT_EQ(dialog->itemText(rq::IDC_IP), u"127.0.0.1");
        // The tick is set before the click, since the click ends the request.
        dialog->setCheck(rq::IDC_TRUST, c.tick ? 1 : 0);
        QTest::mouseClick(dialog->item(c.accept ? rq::IDC_ACCEPT : rq::IDC_DENY), Qt::LeftButton);
        EXPECT_EQ(answered(answer), c.answer);
        std::vector<GUID> after;
        // The temporary record lives until the loop ends, because the loop's range reference is
        // bound to its member.
        for (const _DUVA_HOST_ITEM& e : stored().trustedHosts) after.push_back(e.guid);
        EXPECT_EQ(after, c.after);
        if (!c.accept) {
            EXPECT_EQ(testenv::readText(u8(h.config.path())), before) << "Config.dvu untouched";
        }
        // The answer can arrive before the dialog has gone. Without this wait the next case could
        // find the old PC1 dialog and click in that.
        ASSERT_TRUE(waitForDialogs(0));
    }
}

TEST_F(ServerRequestsTest, ANewClientTrustedIsAppendedAndTwoOpenRequestsAreAnsweredInAnyOrder) {
    trust({host("PC1", "ann", guidOf(1))});
    auto first = handshake("PC7", "eve", guidOf(7), INADDR_LOOPBACK);
    auto second = handshake("PC8", "max", guidOf(8), INADDR_LOOPBACK + 1);
    ASSERT_TRUE(waitForDialogs(2)) << "both are open side by side";
    // The handshakes start on separate threads and may arrive in either order, so the dialogs are
    // found by name and not by position.
    CAcceptDlg* later = openDialogFor("PC8");
    ASSERT_NE(later, nullptr);
    later->setCheck(rq::IDC_TRUST, 1);
    QTest::mouseClick(later->item(rq::IDC_ACCEPT), Qt::LeftButton);
    EXPECT_EQ(answered(second), 1);
    CAcceptDlg* earlier = openDialogFor("PC7");
    ASSERT_NE(earlier, nullptr);
    earlier->setCheck(rq::IDC_TRUST, 1);
    QTest::mouseClick(earlier->item(rq::IDC_ACCEPT), Qt::LeftButton);
    EXPECT_EQ(answered(first), 1);
    std::vector<std::string> names;
    for (const _DUVA_HOST_ITEM& e : stored().trustedHosts) names.push_back(u8(e.hostName));
    // New entries follow the order of acceptance, not of connecting: PC8 was answered first and
    // stands before PC7.
    EXPECT_EQ(names, (std::vector<std::string>{"PC1", "PC8", "PC7"}));
}

TEST_F(ServerRequestsTest, ARequestWhoseClientLeavesClosesAsDenied) {
    trust({host("PC1", "ann", guidOf(1))});
    // A bare client instead of handshake(), which would wait for the answer. Held by pointer so
    // that it can be dropped at a chosen moment while the request is open.
    auto leaving = std::make_unique<servertest::Client>(port);
    leaving->send(PKG_HANDSHAKE_REQUEST, servertest::payloadOf([](CDataPacker& p) {
                      p.packString(u"PC9");
                      p.packString(u"zed");
                      p.packGuid(guidOf(9));
                  }));
    ASSERT_TRUE(waitForDialogs(1));
    const std::string before = testenv::readText(u8(h.config.path()));
    // Nobody clicks here: the lost connection alone has to close the dialog and leave the
    // configuration as it was.
    leaving.reset();
    EXPECT_TRUE(waitForDialogs(0));
    EXPECT_TRUE(qttest::waitUntil([&] { return socket->packageHandler()->connectionCount() == 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(testenv::readText(u8(h.config.path())), before);
    // The next request of that address is put to the user again.
    auto answer = handshake("PC9", "zed", guidOf(9));
    ASSERT_TRUE(waitForDialogs(1));
    CAcceptDlg* dialog = openDialogFor("PC9");
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->item(rq::IDC_DENY), Qt::LeftButton);
    EXPECT_EQ(answered(answer), 0);
}

TEST_F(ServerRequestsTest, StoppingWithARequestOpenDeniesItAndLaterOnesAtOnce) {
    auto answer = handshake("PC9", "zed", guidOf(9));
    ASSERT_TRUE(waitForDialogs(1));
    // The five seconds checked at the end cover the cancel, both refusals and the socket's
    // destruction, so none of them may sit waiting for the user.
    const auto started = std::chrono::steady_clock::now();
    handler.cancelConnectRequests();
    EXPECT_EQ(answered(answer), 0) << "the client sees a refusal";
    EXPECT_TRUE(prompt.openDialogs().empty());
    // The socket is still up, so this client does reach the handler, which now refuses it without
    // opening a dialog.
    auto later = handshake("PC10", "amy", guidOf(10));
    EXPECT_EQ(answered(later), 0);
    EXPECT_TRUE(prompt.openDialogs().empty());
    socket->destroy();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// Works on the configuration alone, with two trusted hosts and one shared folder stored. Message
// boxes go to the scripted prompt, which records their text and caption.
class OptionsTest : public ::testing::Test {
protected:
    OptionsTest() {
        _DUVA_SERVER_CONFIG c;
        c.shareFolders = {u"/srv/a"};
        c.trustedHosts = {host("PC1", "ann", guidOf(1)), host("PC2", "bob", guidOf(2))};
        EXPECT_EQ(h.config.saveConfig(c), S_OK);
        // This path has to turn up in the autostart entry.
        h.config.setProgramPath(u"/opt/duva/DVUServer");
    }
    servertest::ServerHarness h;
    clienttest::EnglishUiFile texts;
    clienttest::ScriptedPrompt prompt;
};

// Two dialogs run one after the other on the same configuration. The first removes a row and
// cancels, so the second must again start from both hosts.
TEST_F(OptionsTest, OKSavesTheRowsThePortAndStartAtLogonAndCancelKeepsEverything) {
    {
        CHostHistoryDlg dlg(nullptr, h.config);
        qttest::showActive(dlg);
        EXPECT_EQ(dlg.itemText(op::IDC_PORT), u"6796");
        ASSERT_EQ(dlg.hostList()->topLevelItemCount(), 2);
        dlg.hostList()->setSelectedIndex(0);
        QTest::mouseClick(dlg.item(op::IDC_REMOVE), Qt::LeftButton);
        EXPECT_EQ(dlg.hostList()->topLevelItemCount(), 1);
        QTest::mouseClick(dlg.item(op::IDC_CANCEL), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), pw::IDCANCEL);
    }
    EXPECT_EQ(h.config.record().trustedHosts.size(), 2u) << "Cancel keeps the removed host";
    {
        CHostHistoryDlg dlg(nullptr, h.config);
        qttest::showActive(dlg);
        // Row 0 is PC1, so PC2 is the entry left after OK.
        dlg.hostList()->setSelectedIndex(0);
        QTest::mouseClick(dlg.item(op::IDC_REMOVE), Qt::LeftButton);
        dlg.setItemText(op::IDC_PORT, u"");
        dlg.setCheck(op::IDC_AUTORUN, 1);
        QTest::mouseClick(dlg.item(op::IDC_OK), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), pw::IDOK);
    }
    EXPECT_TRUE(prompt.shown.empty()) << "an emptied port keeps 6796 silently";
    _DUVA_SERVER_CONFIG c;
    ASSERT_EQ(h.config.loadConfig(c), S_OK);
    ASSERT_EQ(c.trustedHosts.size(), 1u);
    EXPECT_EQ(c.trustedHosts.front().hostName, u"PC2");
    EXPECT_EQ(c.port, 6796);
    EXPECT_EQ(c.startAtLogon, 1);
    // The test never touches the shared folders; saving the options must carry them through
    // unchanged.
    EXPECT_EQ(c.shareFolders, std::list<std::u16string>{u"/srv/a"});
    const std::string entry = testenv::readText(h.home.configHome() + "/autostart/DVUServer.desktop");
    EXPECT_NE(entry.find("/opt/duva/DVUServer"), std::string::npos) << entry;
    EXPECT_NE(entry.find(" /a"), std::string::npos) << entry;
    // Passed over at login once the program is gone.
    EXPECT_NE(entry.find("\nTryExec=/opt/duva/DVUServer\n"), std::string::npos) << entry;
}

TEST_F(OptionsTest, ANewPortShowsTheRestartNoticeOnceAndAFailedSaveKeepsTheDialogOpen) {
    CHostHistoryDlg dlg(nullptr, h.config);
    qttest::showActive(dlg);
    dlg.setItemText(op::IDC_PORT, u"7000");
    // 7000 differs from the stored 6796, so the first check shows the notice; the second, for the
    // same port, must stay silent.
    dlg.model().checkPortChange();
    dlg.model().checkPortChange();
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(u8(prompt.shown[0].text), clienttest::uiText("DLG_KREL_OPTION", "DLG_KREL_RESTARTAPPLICATION"));
    EXPECT_EQ(u8(prompt.shown[0].caption), "BRIMVALE Kestrom");
    // Config.dvu's folder replaced by a file: the save fails, is shown, and the dialog stays.
    const std::string folder = u8(h.config.path()).substr(0, u8(h.config.path()).rfind('/'));
    // The folder is moved aside, not deleted, so the stored configuration can come back and be
    // compared.
    ASSERT_EQ(::rename(folder.c_str(), (folder + ".away").c_str()), 0);
    testenv::writeText(folder, "not a folder");
    dlg.hostList()->setSelectedIndex(0);
    QTest::mouseClick(dlg.item(op::IDC_REMOVE), Qt::LeftButton);
    QTest::mouseClick(dlg.item(op::IDC_OK), Qt::LeftButton);
    ::unlink(folder.c_str());
    ASSERT_EQ(::rename((folder + ".away").c_str(), folder.c_str()), 0);
    EXPECT_EQ(dlg.result(), 0) << "still open";
    // One restart notice plus the save error: OK did not repeat the notice.
    ASSERT_EQ(prompt.shown.size(), 2u);
    EXPECT_NE(u8(prompt.shown[1].text).find("Error Code"), std::string::npos);
    EXPECT_EQ(u8(prompt.shown[1].caption), "BRIMVALE Kestrom");
    EXPECT_TRUE(dlg.isVisible());
    _DUVA_SERVER_CONFIG kept;
    ASSERT_EQ(h.config.loadConfig(kept), S_OK);
    EXPECT_EQ(kept.trustedHosts.size(), 2u) << "nothing saved";
    // Nothing is entered again: the open dialog still holds the removed row and port 7000, and
    // saves both now that the folder is back.
    QTest::mouseClick(dlg.item(op::IDC_OK), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), pw::IDOK) << "the next OK saves";
    _DUVA_SERVER_CONFIG c;
    ASSERT_EQ(h.config.loadConfig(c), S_OK);
    EXPECT_EQ(c.trustedHosts.size(), 1u);
    EXPECT_EQ(c.port, 7000);
}

// 96, 144 and 192 dpi are scales of 100, 150 and 200 percent. Each problem found is a failure of
// its own that names the dpi, so one run lists them all.
TEST_F(OptionsTest, TheServerDialogsLayOutCleanlyAtThreeScales) {
    for (int dpi : {96, 144, 192}) {
        // Set before the dialogs are built, so that they are created and laid out at this scale.
        qttest::ScopedDpi scale(dpi);
        CHostHistoryDlg options(nullptr, h.config);
        options.initDialog();
        CAcceptDlg request;
        request.setRequest(host("OFFICE-PC", "ann", guidOf(1)));
        request.initDialog();
        for (CKavoBaseDlg* dlg : std::initializer_list<CKavoBaseDlg*>{&options, &request}) {
            for (const std::string& problem : ui::qt::describeProblems(*dlg)) ADD_FAILURE() << dpi << ": " << problem;
            for (const std::string& problem : ui::qt::checkKeys(*dlg)) ADD_FAILURE() << dpi << ": " << problem;
        }
    }
}
