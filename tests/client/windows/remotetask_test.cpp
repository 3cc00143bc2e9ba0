// A remote file task from start to end in one process: made in the task dialog, Folder 2 chosen
// through the remote folder dialog against the sharing server's core on loopback, whose user
// answers the connection request in the server's own request dialog (Accept with Trust); then
// the task runs through the sync manager with its default seams and the files arrive on the
// server's share.
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "ui/core/BrowserIds.h"
#include "client/core/ClientTestSupport.h"
#include "client/core/RemoteDialogIds.h"
#include "client/core/TaskDialogIds.h"
#include "client/core/UIManager.h"
#include "client/windows/EmailDialog.h"
#include "client/windows/FolderDlg.h"
#include "client/windows/IPAddressCtrl.h"
#include "client/windows/RemoteFolderDialog.h"
#include "common/settings/SettingsPath.h"
#include "engine/syncmgr/SyncTestSupport.h"
#include "net/ClientPort.h"
#include "net/ConnectionManager.h"
#include "platform/fs/FileInfo.h"
#include "server/core/ServerFixture.h"
#include "server/windows/AcceptDlg.h"
#include "server/windows/DialogConnectPrompt.h"
#include "server/windows/ServerDialogIds.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUi.h"

DUVA_QT_UI_TESTS();

namespace pw = platform::window;
namespace rd = remote_dialog;
namespace bd = browser_dialog;
namespace td = task_dialog;
namespace rq = server_dialog::request;
using servertest::u16;
using servertest::u8;

namespace {

// Reverse look-ups that find no name, so the remote path names the address itself.
class NoNames final : public platform::net::IHostResolver {
public:
    std::uint32_t resolveIPv4(const std::string&, std::vector<std::uint32_t>&) override { return 11001; }
    std::uint32_t nameOfIPv4(std::uint32_t, std::string&) override { return 11004; }
};

class RemoteTaskTest : public ::testing::Test {
protected:
    RemoteTaskTest() {
        testenv::makeDirs(share);
        server.stop();
        server.configure({share});
        socket = std::make_unique<CServerSideSocket>(server.seams);
        EXPECT_EQ(socket->create(&handler, 0, 0), S_OK);
        port = socket->port();
        EXPECT_EQ(setClientPort(port), S_OK);
        // The identity the handshakes of this home send.
        std::u16string settings;
        EXPECT_EQ(getDuvaSettingsPath(settings), S_OK);
        const std::string folder = u8(settings) + "/Host";
        testenv::makeDirs(folder);
        CConnectionManager identity;
        EXPECT_EQ(identity.saveHostGuid(u16(folder + "/User.hst"), clientGuid), S_OK);
    }
    ~RemoteTaskTest() override {
        mgr.reset();
        handler.cancelConnectRequests();
        socket->destroy();
    }

    RemoteFolderSeams seams() {
        RemoteFolderSeams s;
        s.finder.addresses = [](std::vector<platform::net::LocalAddress>& out) {
            out.clear();
            return 0;
        };
        s.finder.destination = INADDR_LOOPBACK;
        s.port = [this] { return port; };
        s.resolver = &noNames;
        s.connection.probe = &alive;
        s.showSetup = [] {};
        return s;
    }

    // Folder 2 chosen as the user does it: the address typed, Connect, the server's user
    // accepting with Trust, the share picked in the browser. False when a step failed.
    bool chooseTheShare(CRemoteFolderDialog& dlg) {
        QTest::mouseClick(dlg.item(rd::IDC_RADIO_INPUT), Qt::LeftButton);
        dlg.addressCtrl()->setControlText(QStringLiteral("127.0.0.1"));
        QTest::mouseClick(dlg.item(rd::IDC_CONNECT), Qt::LeftButton);
        if (!qttest::waitUntil([&] { return requests.openDialogs().size() == 1; }, std::chrono::seconds(10))) {
            ADD_FAILURE() << "no request dialog on the server";
            return false;
        }
        CAcceptDlg* request = *requests.openDialogs().begin();
        EXPECT_EQ(request->itemText(rq::IDC_IP), u"127.0.0.1");
        request->setCheck(rq::IDC_TRUST, 1);
        QTest::mouseClick(request->item(rq::IDC_ACCEPT), Qt::LeftButton);
        if (!qttest::waitUntil([&] { return dlg.browser() != nullptr; }, std::chrono::seconds(10))) {
            ADD_FAILURE() << "the browser did not open" << server.debugLog();
            return false;
        }
        QTreeWidget* tree = dlg.browser()->tree();
        if (tree->topLevelItemCount() != 1) {
            ADD_FAILURE() << "shares listed: " << tree->topLevelItemCount();
            return false;
        }
        tree->setCurrentItem(tree->topLevelItem(0));
        QTest::mouseClick(dlg.browser()->item(bd::IDC_OK), Qt::LeftButton);
        return true;
    }

    // One sync of the task to its end (the window's messages served by Qt's loop); the run's
    // success flag.
    std::uintptr_t sync(const _DUVA_TASK_DATA& task) {
        if (!mgr) {
            mgr = std::make_unique<CSyncManager>();
            EXPECT_EQ(mgr->initialize(&main), S_OK);
        }
        journal.clear();
        EXPECT_EQ(mgr->startSync({task}, 0), S_OK);
        EXPECT_TRUE(qttest::waitUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); },
                                      std::chrono::seconds(60)));
        return journal.saw("main", WM_SYNC_RUN_FINISHED) ? journal.of("main").back().wParam : 0;
    }

    servertest::ServerHarness server;
    clienttest::EnglishUiFile texts;
    clienttest::ScriptedPrompt prompt;
    testenv::ScopedEnv zone{std::map<std::string, std::optional<std::string>>{{"TZ", "UTC"}}};
    testenv::TempDir data;
    std::string share = data / "Share";
    std::string local = data / "Local";
    CDialogConnectPrompt requests{{}};
    CNetworkHandler handler{&server.config, &requests, &server.balloon};
    std::unique_ptr<CServerSideSocket> socket;
    std::uint16_t port = 0;
    GUID clientGuid{};
    NoNames noNames;
    nettest::FakeProbe alive;
    synctest::Journal journal;
    synctest::TestWindow main{"main", journal};
    synctest::TestRow row{"row", journal};
    std::unique_ptr<CSyncManager> mgr;
};

} // namespace

TEST_F(RemoteTaskTest, ATaskMadeThroughTheRemoteFolderDialogSendsItsFilesToTheServersShare) {
    testenv::makeDirs(local + "/sub/deep");
    testenv::writeText(local + "/a.txt", "alpha");
    testenv::writeText(local + "/sub/deep/b.txt", std::string(200000, 'b'));

    // The task dialog: a new file task, remote, Folder 1 typed, Folder 2 from the remote dialog.
    CFolderDlg dlg(nullptr, [] {
        TaskDialogEnvironment env;
        env.outlookInstalled = [] { return false; };
        env.restorePointsExist = [](std::uint32_t, std::int32_t& exists) {
            exists = 0;
            return S_OK;
        };
        env.mounts = platform::fs::MountTable{};
        return env;
    }());
    _UI_TASK_INFO start;
    start.taskNo = 1;
    start.dataType = 1;
    start.transferType = 1;
    ASSERT_EQ(dlg.setup(TASK_DIALOG_ADD, start, 1), S_OK);
    bool chosen = false;
    dlg.setRemoteChooser([&](QWidget* parent, FolderChooser chooser, std::u16string& path, std::int32_t& kind,
                             _FOLDER_ICON& icon) {
        EXPECT_EQ(chooser, FolderChooser::RemoteFiles);
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<CRemoteFolderDialog*>(w); d && d->isVisible()) {
                    chosen = chooseTheShare(*d);
                    // A failed step closes what is open, so the case fails instead of waiting.
                    if (!chosen && d->browser()) d->browser()->reject();
                    if (!chosen) d->reject();
                }
        });
        return CRemoteFolderDialog::chooseRemoteFolder(parent, 1, path, kind, icon, seams());
    });
    qttest::showActive(dlg);
    auto* transfer = qobject_cast<QComboBox*>(dlg.item(td::IDC_TRANSFER_TYPE));
    ASSERT_NE(transfer, nullptr);
    transfer->setFocus();
    QTest::keyClick(transfer, Qt::Key_Down);
    ASSERT_EQ(dlg.selectedIndex(td::IDC_TRANSFER_TYPE), 1) << "remote";
    dlg.setFocusItem(td::IDC_FOLDER1);
    dlg.setItemText(td::IDC_FOLDER1, u16(local));
    dlg.setFocusItem(td::IDC_FOLDER2);
    QTest::mouseClick(dlg.item(td::IDC_CHOOSE2), Qt::LeftButton);
    ASSERT_TRUE(chosen);
    std::u16string shareOnServer;
    ASSERT_EQ(platform::fs::resolvePath(u16(share), shareOnServer), S_OK);
    const std::string remotePath = "\\\\127.0.0.1\\" + u8(shareOnServer);
    EXPECT_EQ(u8(dlg.itemText(td::IDC_FOLDER2)), remotePath);
    QTest::mouseClick(dlg.item(td::IDC_OK), Qt::LeftButton);
    ASSERT_EQ(dlg.result(), pw::IDOK) << (prompt.shown.empty() ? std::string() : prompt.texts()[0]);
    EXPECT_TRUE(prompt.shown.empty());

    // Trust made the client a trusted host under its identity.
    _DUVA_SERVER_CONFIG stored;
    ASSERT_EQ(server.config.loadConfig(stored), S_OK);
    ASSERT_EQ(stored.trustedHosts.size(), 1u);
    EXPECT_EQ(stored.trustedHosts.front().guid, clientGuid);

    // The task as the client keeps it, run by the sync manager: the trusted client gets in
    // without a second request and the files arrive.
    _UI_TASK_ENTRY entry;
    entry.info = dlg.info();
    EXPECT_EQ(entry.info.transferType, 2);
    EXPECT_EQ(u8(entry.info.folder2), remotePath);
    _DUVA_TASK_DATA task;
    CUIManager::entryToTaskData(entry, task);
    task.rowLink = &row;
    task.rowWindow = row.getWindowHandle();
    const int balloons = server.balloon.shown;
    EXPECT_EQ(sync(task), 1u) << server.debugLog();
    EXPECT_TRUE(requests.openDialogs().empty());
    EXPECT_GT(server.balloon.shown.load(), balloons) << "the trusted client is announced, not asked";
    EXPECT_EQ(testenv::readText(share + "/a.txt"), "alpha");
    EXPECT_EQ(testenv::readText(share + "/sub/deep/b.txt"), std::string(200000, 'b'));
    ASSERT_FALSE(row.results.empty());
    EXPECT_EQ(row.results.back().itemsCompleted, 2u);
    EXPECT_TRUE(prompt.shown.empty());
}
