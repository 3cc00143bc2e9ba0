// The remote folder dialog against the sharing server's core on loopback: a found server or a
// typed address, the handshake as the server's user answers it, the folder browser over the
// connection and the remote path it gives; refusals, failures, a server that never answers and
// Cancel; the layout at three scales.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <thread>

#include "ui/core/BrowserIds.h"
#include "client/core/ClientTestSupport.h"
#include "client/core/RemoteDialogIds.h"
#include "client/windows/EmailDialog.h"
#include "client/windows/IPAddressCtrl.h"
#include "client/windows/RemoteFolderDialog.h"
#include "mailstore/Mapi.h"
#include "mailstore/MailTestEnv.h"
#include "platform/fs/FileInfo.h"
#include "server/core/ServerFixture.h"
#include "ui/qt/BrvEdit.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUi.h"
#include "ui/qt/KavoListCtrl.h"
#include "ui/qt/LayoutInspector.h"
#include "ui/qt/QtText.h"

// Connecting runs in the background while Qt's loop is served, so cases wait for the browser to
// appear, for the model to stop connecting or for a non-zero result before they check anything.
// The seams replace discovery, port, name look-up and the peer probe, and a scripted prompt
// collects the message boxes that would otherwise block. A successful run goes from a chosen
// address through the handshake to the browser, and its OK ends the dialog with a path for
// getRemoteFolder(). Server, prompt and resolver belong to the fixture and outlive the dialogs.
DUVA_QT_UI_TESTS();

namespace pw = platform::window;
namespace rd = remote_dialog;
namespace bd = browser_dialog;
using clienttest::uiText;
using servertest::u16;
using servertest::u8;

namespace {

// Reverse look-ups answered with one name, or failing.
class NamedResolver final : public platform::net::IHostResolver {
public:
    explicit NamedResolver(std::string name) : name_(std::move(name)) {}
    std::uint32_t resolveIPv4(const std::string&, std::vector<std::uint32_t>&) override { return 11001; }
    // Counts failed look-ups too, so a case can tell a look-up without a name from no look-up at
    // all.
    std::uint32_t nameOfIPv4(std::uint32_t, std::string& name) override {
        ++lookups;
        if (name_.empty()) return 11004;
        name = name_;
        return 0;
    }
    int lookups = 0;

private:
    std::string name_;
};

class RemoteFolderTest : public ::testing::Test {
protected:
    // With mail, the server shares mail from a profile of the test's own (this PC has the same
    // profile, so the mail browser can open).
    explicit RemoteFolderTest(bool withMail = false) {
        // Only the second share gets a subfolder, so the browser has a level below a share to show
        // and to choose.
        testenv::makeDirs(shareA);
        testenv::makeDirs(shareB + "/inner");
        if (withMail) {
            mail.tool({"create-profile", "Outlook"});
            mail.tool({"create-store", "Outlook", "Mailbox"});
            mail.tool({"add-folder", "Outlook", "Mailbox\\Inbox\\Customers"});
            server.mailInstalled = true;
        }
        server.configure({shareA, shareB}, {}, withMail ? 1 : 0);
        server.start(withMail ? 1 : 0);
    }

    // Discovery sends nothing (no address to send from); the port is the server's; the peer
    // is alive in every empty second of a wait.
    RemoteFolderSeams seams(std::uint16_t port) {
        RemoteFolderSeams s;
        s.finder.addresses = [](std::vector<platform::net::LocalAddress>& out) {
            out.clear();
            return 0;
        };
        s.finder.destination = INADDR_LOOPBACK;
        // The port is captured by value and stays valid after this call. The resolver, the probe
        // and the setup counter are reached through pointers into the fixture, so a dialog made
        // with these seams must not outlive it.
        s.port = [port] { return port; };
        s.resolver = &resolver;
        s.connection.probe = &alive;
        s.showSetup = [this] { ++setupShown; };
        return s;
    }

    // The radio button comes first because it switches the model to mode 1, where the typed
    // address counts instead of the list. A failed ASSERT leaves only this helper, not the calling
    // case.
    void typeAddress(CRemoteFolderDialog& dlg, const QString& address) {
        QTest::mouseClick(dlg.item(rd::IDC_RADIO_INPUT), Qt::LeftButton);
        ASSERT_EQ(dlg.model().mode(), 1);
        dlg.addressCtrl()->setControlText(address);
    }

    void pickFound(CRemoteFolderDialog& dlg, const std::string& ip, const std::string& name) {
        // The host is added from a second thread, as a search would do it. The row appears only
        // once Qt's loop has run, so the wait follows the join. The wait for exactly one row also
        // means that the list must be empty before the call.
        std::thread([&] { dlg.model().addFoundHost(u16(ip), u16(name)); }).join();
        ASSERT_TRUE(qttest::waitUntil([&] { return dlg.serverList()->topLevelItemCount() == 1; }));
        dlg.serverList()->setSelectedIndex(0);
        ASSERT_EQ(u8(dlg.model().chosenAddress()), ip);
    }

    // Each key to whichever field has the focus then.
    static void typeKeys(const QString& keys) {
        // The focus is asked for again before each key because the address control moves it to the
        // next field while typing goes on.
        for (QChar c : keys) QTest::keyClicks(QApplication::focusWidget(), QString(c));
    }

    void connect(CRemoteFolderDialog& dlg) { QTest::mouseClick(dlg.item(rd::IDC_CONNECT), Qt::LeftButton); }

    // Waits for the connect to end with a message box; its text.
    std::string failureText(CRemoteFolderDialog& dlg) {
        // The result is empty when the connect ended without a message box, so a comparison with
        // an expected text then fails instead of reading an empty list.
        EXPECT_TRUE(qttest::waitUntil([&] { return !dlg.model().connecting(); }, std::chrono::seconds(10)));
        return prompt.shown.empty() ? std::string() : u8(prompt.shown.back().text);
    }

    // The order of these members matters. The shares are built from data, so data must come first.
    // Destruction runs backwards, so the server goes before the folders it shares and before the
    // mail environment.
    mailtest::MailEnv mail;
    testenv::TempDir data;
    std::string shareA = data / "Projects";
    std::string shareB = data / "Photos";
    servertest::ServerHarness server;
    clienttest::EnglishUiFile texts;
    clienttest::ScriptedPrompt prompt;
    NamedResolver resolver{"SERVERPC"};
    nettest::FakeProbe alive;
    int setupShown = 0;
};

} // namespace

TEST_F(RemoteFolderTest, AnAcceptedServerListsItsSharesAndTheChosenOneComesBackAsARemotePath) {
    CRemoteFolderDialog dlg(nullptr, seams(server.port));
    dlg.setBrowseType(1);
    qttest::showActive(dlg);
    pickFound(dlg, "127.0.0.1", "FOUNDPC");
    connect(dlg);
    EXPECT_FALSE(dlg.isItemEnabled(rd::IDC_SERVER_LIST));
    ASSERT_TRUE(qttest::waitUntil([&] { return dlg.browser() != nullptr; }, std::chrono::seconds(10)));
    CEmailDialog* browser = dlg.browser();
    EXPECT_TRUE(dlg.isHidden()) << "the dialog hides while the browser is open";
    QTreeWidget* tree = browser->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    std::u16string projects, photos;
    // The browser lists the shares by their resolved paths, so the expected texts are resolved as
    // well and do not depend on how the temporary folder is spelled.
    ASSERT_EQ(platform::fs::resolvePath(u16(shareA), projects), S_OK);
    ASSERT_EQ(platform::fs::resolvePath(u16(shareB), photos), S_OK);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), ui::qt::qs(projects));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), ui::qt::qs(photos));
    ASSERT_EQ(tree->topLevelItem(1)->childCount(), 1);
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("inner"));
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    QTest::mouseClick(browser->item(bd::IDC_OK), Qt::LeftButton);
    // The result stays 0 while the dialog is undecided, so any other value means that it has
    // ended.
    ASSERT_TRUE(qttest::waitUntil([&] { return dlg.result() != 0; }));
    EXPECT_EQ(dlg.result(), pw::IDOK);
    std::u16string path;
    std::int32_t kind = 0;
    _FOLDER_ICON icon;
    ASSERT_EQ(dlg.getRemoteFolder(path, kind, icon), S_OK);
    // The server's own path follows the host name unchanged, with its slashes. A share resolved to
    // /tmp/x/Photos gives \\FOUNDPC\/tmp/x/Photos/inner.
    EXPECT_EQ(u8(path), "\\\\FOUNDPC\\" + u8(photos) + "/inner") << "the listed host name, no look-up";
    EXPECT_EQ(kind, 14);
    EXPECT_EQ(resolver.lookups, 0);
    EXPECT_TRUE(prompt.shown.empty());
    // Handshake and browsing together put a single question to the server's user.
    EXPECT_EQ(server.prompt.askCount(), 1);
}

TEST_F(RemoteFolderTest, TheTaskDialogsChooserKeepsTheDialogModalWhileItHidesForTheBrowser) {
    std::u16string path;
    std::int32_t kind = 0;
    _FOLDER_ICON icon;
    bool driven = false;
    // chooseRemoteFolder() blocks until the dialog ends, so the user's steps are queued beforehand
    // and run inside its loop. A failed ASSERT in the lambda returns from the lambda only; driven
    // is set last and shows that all the steps were reached.
    QTimer::singleShot(0, [&] {
        CRemoteFolderDialog* dlg = nullptr;
        // The chooser creates the dialog itself and hands out no pointer, so it is found among the
        // visible top-level windows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CRemoteFolderDialog*>(w); d && d->isVisible()) dlg = d;
        ASSERT_NE(dlg, nullptr);
        pickFound(*dlg, "127.0.0.1", "FOUNDPC");
        connect(*dlg);
        ASSERT_TRUE(qttest::waitUntil([&] { return dlg->browser() != nullptr; }, std::chrono::seconds(10)));
        QTreeWidget* tree = dlg->browser()->tree();
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        tree->setCurrentItem(tree->topLevelItem(0));
        QTest::mouseClick(dlg->browser()->item(bd::IDC_OK), Qt::LeftButton);
        driven = true;
    });
    // Hiding a QDialog normally ends its exec() loop. A true result with the chosen path shows
    // that the call went on waiting while the dialog was hidden behind the browser.
    ASSERT_TRUE(CRemoteFolderDialog::chooseRemoteFolder(nullptr, 1, path, kind, icon, seams(server.port)));
    EXPECT_TRUE(driven);
    std::u16string projects;
    ASSERT_EQ(platform::fs::resolvePath(u16(shareA), projects), S_OK);
    EXPECT_EQ(u8(path), "\\\\FOUNDPC\\" + u8(projects));
}

TEST_F(RemoteFolderTest, ATypedAddressIsNamedByTheReverseLookupOrByItsOwnText) {
    for (std::string name : {"SERVERPC", ""}) {
        NamedResolver lookup{name};
        RemoteFolderSeams s = seams(server.port);
        // A resolver for each round lets the count start at zero, so both rounds can expect
        // exactly one look-up. It is declared before the dialog and so outlives it.
        s.resolver = &lookup;
        CRemoteFolderDialog dlg(nullptr, s);
        dlg.setBrowseType(1);
        qttest::showActive(dlg);
        typeAddress(dlg, QStringLiteral("127.0.0.1"));
        EXPECT_FALSE(dlg.isItemEnabled(rd::IDC_SERVER_LIST));
        EXPECT_FALSE(dlg.isItemEnabled(rd::IDC_REFRESH));
        EXPECT_TRUE(dlg.isItemEnabled(rd::IDC_CANCEL));
        connect(dlg);
        ASSERT_TRUE(qttest::waitUntil([&] { return dlg.browser() != nullptr; }, std::chrono::seconds(10)));
        QTreeWidget* tree = dlg.browser()->tree();
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        tree->setCurrentItem(tree->topLevelItem(0));
        QTest::mouseClick(dlg.browser()->item(bd::IDC_OK), Qt::LeftButton);
        ASSERT_TRUE(qttest::waitUntil([&] { return dlg.result() != 0; }));
        std::u16string path, projects;
        std::int32_t kind = 0;
        _FOLDER_ICON icon;
        dlg.getRemoteFolder(path, kind, icon);
        ASSERT_EQ(platform::fs::resolvePath(u16(shareA), projects), S_OK);
        EXPECT_EQ(u8(path), "\\\\" + (name.empty() ? std::string("127.0.0.1") : name) + "\\" + u8(projects));
        EXPECT_EQ(lookup.lookups, 1);
    }
}

TEST_F(RemoteFolderTest, ARefusalAFailedConnectAndABrowserThatCannotOpenLeadBackToChoosing) {
    struct Case {
        const char* what;
        // A function rather than a number, because calling it also sets the server's answer. That
        // has to happen when the case's turn comes, not while the table is built.
        std::function<std::uint16_t()> port;
        std::int32_t browseType;
        const char* key;
    };
    nettest::Listener closed;
    // The number is copied before the listener is replaced, since it can no longer be asked for
    // afterwards.
    const std::uint16_t nobody = closed.port();
    closed = nettest::Listener();  // nothing listens there any more
    const std::vector<Case> cases = {
        {"denied by the server's user", [this] {
             server.prompt.answer = ConnectAnswer::Deny;
             return server.port;
         },
         1, "DLG_REMOTE_MSG5"},
        {"no listener", [nobody] { return nobody; }, 1, "DLG_REMOTE_MSG4"},
        // Without a mail store on this PC the mail browser cannot open: a failed connect, and
        // the dialog comes back.
        {"mail browser without mail", [this] {
             // The answer is set back here because the Deny of the first case stays in the shared
             // server prompt.
             server.prompt.answer = ConnectAnswer::Accept;
             return server.port;
         },
         2, "DLG_REMOTE_MSG4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The prompt is shared by all the cases, so it is emptied for the count of one message
        // below.
        prompt.shown.clear();
        CRemoteFolderDialog dlg(nullptr, seams(c.port()));
        dlg.setBrowseType(c.browseType);
        qttest::showActive(dlg);
        pickFound(dlg, "127.0.0.1", "PC2");
        connect(dlg);
        EXPECT_EQ(failureText(dlg), uiText("DLG_REMOTE", c.key));
        EXPECT_EQ(prompt.shown.size(), 1u);
        EXPECT_TRUE(dlg.isVisible());
        // A result of 0 means that the dialog is still open for another try. The earlier choice is
        // dropped, so the user has to pick a PC again before the next Connect.
        EXPECT_EQ(dlg.result(), 0);
        EXPECT_TRUE(dlg.isItemEnabled(rd::IDC_CONNECT));
        EXPECT_TRUE(dlg.isItemEnabled(rd::IDC_SERVER_LIST));
        EXPECT_TRUE(dlg.model().chosenAddress().empty());
        dlg.hide();
    }
    // The mail session that failed to open is not kept for the next one.
    CMAPI last;
    last.cleanupMapiInstance();
}

TEST_F(RemoteFolderTest, CancelWhileTheServerNeverAnswersEndsAtOnceWithoutAMessage) {
    nettest::Listener silent;  // takes the connection and never answers the handshake
    CRemoteFolderDialog dlg(nullptr, seams(silent.port()));
    dlg.setBrowseType(1);
    qttest::showActive(dlg);
    typeAddress(dlg, QStringLiteral("127.0.0.1"));
    connect(dlg);
    ASSERT_TRUE(dlg.model().connecting());
    // The accepted connection is held until the case ends. Closing it would end the client's wait
    // by itself, and the case would no longer show what Cancel does.
    platform::UniqueFd peer = silent.accept(5000);
    ASSERT_TRUE(peer.valid());
    EXPECT_FALSE(dlg.isItemEnabled(rd::IDC_CONNECT));
    EXPECT_FALSE(dlg.isItemEnabled(rd::IDC_ADDRESS));
    EXPECT_TRUE(dlg.isItemEnabled(rd::IDC_CANCEL));
    // Gives the client time to get into its wait for the answer, so that Cancel interrupts the
    // handshake and not just the start of the connect.
    qttest::pump(std::chrono::milliseconds(200));
    const auto started = std::chrono::steady_clock::now();
    QTest::mouseClick(dlg.item(rd::IDC_CANCEL), Qt::LeftButton);
    ASSERT_TRUE(qttest::waitUntil([&] { return dlg.result() != 0; }, std::chrono::seconds(2)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(dlg.result(), pw::IDCANCEL);
    EXPECT_FALSE(dlg.model().connecting());
    // A message box queued by the ending connect would come only after the result, so the loop
    // runs a little longer before the prompt is checked.
    qttest::pump(std::chrono::milliseconds(100));
    EXPECT_TRUE(prompt.shown.empty()) << prompt.texts()[0];
    std::u16string path;
    std::int32_t kind = 0;
    _FOLDER_ICON icon;
    dlg.getRemoteFolder(path, kind, icon);
    EXPECT_TRUE(path.empty());
}

TEST_F(RemoteFolderTest, ConnectChecksTheTypedAddressAndTheChosenPC) {
    struct Case {
        const char* typed;
        const char* key;   // null: the address is taken
    };
    // All zeros, one field left empty and no field filled in are refused with the same message,
    // and none of them starts a connect.
    const std::vector<Case> cases = {
        {"0.0.0.0", "DLG_REMOTE_MSG1"},
        {"192.168..5", "DLG_REMOTE_MSG1"},
        {"...", "DLG_REMOTE_MSG1"},
    };
    CRemoteFolderDialog dlg(nullptr, seams(server.port));
    qttest::showActive(dlg);
    connect(dlg);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(u8(prompt.shown[0].text), uiText("DLG_REMOTE", "DLG_REMOTE_MSG2")) << "mode 0 without a chosen PC";
    for (const Case& c : cases) {
        prompt.shown.clear();
        typeAddress(dlg, QString::fromLatin1(c.typed));
        connect(dlg);
        ASSERT_EQ(prompt.shown.size(), 1u) << c.typed;
        EXPECT_EQ(u8(prompt.shown[0].text), uiText("DLG_REMOTE", c.key)) << c.typed;
        EXPECT_FALSE(dlg.model().connecting());
    }
    // Typed digits past 255 are not taken; three digits move on to the next field.
    dlg.addressCtrl()->setControlText(QString());
    dlg.addressCtrl()->field(0)->setFocus();
    // 192 and 168 fill their fields and move on by themselves. The single 0 does not, so the dot
    // is needed to reach the last field, which takes the 5.
    typeKeys(QStringLiteral("1921680.5"));
    EXPECT_EQ(dlg.addressCtrl()->controlText(), QStringLiteral("192.168.0.5"));
    std::u16string text;
    ASSERT_TRUE(RemoteFolderModel::addressText(dlg.model().addressFields(), text));
    EXPECT_EQ(u8(text), "192.168.0.5");
    // The last field holds 5, so the first 9 makes 59. The second would make 599, which is above
    // 255, and the field keeps 59.
    typeKeys(QStringLiteral("9"));
    EXPECT_EQ(dlg.addressCtrl()->fieldValue(3), 59);
    typeKeys(QStringLiteral("9"));
    EXPECT_EQ(dlg.addressCtrl()->fieldValue(3), 59) << "599 is no field value";
    dlg.hide();
}

TEST_F(RemoteFolderTest, FindsFromTheSearchThreadGiveOneRowPerAddressAndRefreshEmptiesTheList) {
    CRemoteFolderDialog dlg(nullptr, seams(server.port));
    qttest::showActive(dlg);
    std::thread search([&] {
        dlg.model().addFoundHost(u"10.1.2.3", u"ONE");
        dlg.model().addFoundHost(u"10.1.2.3", u"ONE");
        dlg.model().addFoundHost(u"10.1.2.30", u"TWO");
    });
    search.join();
    ASSERT_TRUE(qttest::waitUntil([&] { return dlg.serverList()->topLevelItemCount() == 2; }));
    // The wait above stops as soon as there are two rows. Serving the loop once more lets a late
    // third row show up before the count is checked again.
    qttest::pump();
    EXPECT_EQ(dlg.serverList()->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.serverList()->topLevelItem(0)->text(0), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(dlg.serverList()->topLevelItem(1)->text(1), QStringLiteral("TWO"));
    dlg.serverList()->setSelectedIndex(1);
    EXPECT_EQ(dlg.model().chosenAddress(), u"10.1.2.30");
    QTest::mouseClick(dlg.item(rd::IDC_REFRESH), Qt::LeftButton);
    EXPECT_EQ(dlg.serverList()->topLevelItemCount(), 0);
    EXPECT_TRUE(dlg.model().chosenAddress().empty());
    // The setup link, by its text.
    QWidget* link = dlg.item(rd::IDC_SETUP);
    // The click goes to the dialog at the place of the link, so it is the dialog's own mouse
    // handling that is tested. The same holds for the text beside the radio button below, which
    // must switch to mode 1 like the button itself.
    QTest::mouseClick(&dlg, Qt::LeftButton, Qt::NoModifier, link->geometry().center());
    EXPECT_EQ(setupShown, 1);
    QTest::mouseClick(&dlg, Qt::LeftButton, Qt::NoModifier, dlg.item(rd::IDC_TEXT_INPUT)->geometry().center());
    EXPECT_EQ(dlg.model().mode(), 1);
    EXPECT_EQ(dlg.check(rd::IDC_RADIO_INPUT), 1);
    dlg.hide();
}

namespace {

class RemoteMailTest : public RemoteFolderTest {
protected:
    RemoteMailTest() : RemoteFolderTest(true) {}
    // This body runs before the base's members are destroyed. The server is stopped first so that
    // it no longer uses mail when the instance is cleaned up, and the mail environment still
    // exists at that point.
    ~RemoteMailTest() override {
        server.stop();
        CMAPI last;
        last.cleanupMapiInstance();
    }
};

} // namespace

TEST_F(RemoteMailTest, TheMailBrowserListsTheServersStoresAndAFolderComesBackWithItsKind) {
    CRemoteFolderDialog dlg(nullptr, seams(server.port));
    dlg.setBrowseType(2);
    qttest::showActive(dlg);
    pickFound(dlg, "127.0.0.1", "MAILPC");
    connect(dlg);
    ASSERT_TRUE(qttest::waitUntil([&] { return dlg.browser() != nullptr; }, std::chrono::seconds(10)))
        << (prompt.shown.empty() ? std::string() : prompt.texts()[0]) << server.debugLog();
    QTreeWidget* tree = dlg.browser()->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* store = tree->topLevelItem(0);
    EXPECT_EQ(store->text(0), QStringLiteral("Mailbox"));
    QTreeWidgetItem* inbox = nullptr;
    // The Inbox is looked for by name, so the case does not depend on its position or on what
    // other folders the store has.
    for (int i = 0; i < store->childCount(); ++i)
        if (store->child(i)->text(0) == QStringLiteral("Inbox")) inbox = store->child(i);
    ASSERT_NE(inbox, nullptr);
    tree->setCurrentItem(store);
    EXPECT_FALSE(dlg.browser()->isItemEnabled(bd::IDC_OK)) << "a store itself is no folder";
    tree->expandItem(inbox);
    ASSERT_EQ(inbox->childCount(), 1);
    EXPECT_EQ(inbox->child(0)->text(0), QStringLiteral("Customers"));
    tree->setCurrentItem(inbox);
    QTest::mouseClick(dlg.browser()->item(bd::IDC_OK), Qt::LeftButton);
    ASSERT_TRUE(qttest::waitUntil([&] { return dlg.result() != 0; }));
    EXPECT_EQ(dlg.result(), pw::IDOK);
    std::u16string path;
    std::int32_t kind = 0;
    _FOLDER_ICON icon;
    dlg.getRemoteFolder(path, kind, icon);
    // The path is made of the picked host name, the store and the folder, joined by backslashes.
    EXPECT_EQ(u8(path), "\\\\MAILPC\\Mailbox\\Inbox");
    // 14 is the kind a folder of a file share gave in the first case, so a mail folder must come
    // back with a different one.
    EXPECT_NE(kind, 14) << "the Inbox's kind";
}

TEST_F(RemoteFolderTest, TheDialogLaysOutCleanlyAtThreeScales) {
    for (int dpi : {96, 144, 192}) {
        qttest::ScopedDpi scale(dpi);
        CRemoteFolderDialog dlg(nullptr, seams(server.port));
        // Called directly because the dialog is not shown here; the controls have to be set up
        // before their layout and keys can be inspected.
        dlg.initDialog();
        for (const std::string& problem : ui::qt::describeProblems(dlg)) ADD_FAILURE() << dpi << ": " << problem;
        for (const std::string& problem : ui::qt::checkKeys(dlg)) ADD_FAILURE() << dpi << ": " << problem;
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Connect to the remote PC"));
        EXPECT_TRUE(dlg.isItemEnabled(rd::IDC_CANCEL));
    }
}
