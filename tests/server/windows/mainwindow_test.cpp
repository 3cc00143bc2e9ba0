// The sharing server's main window on the offscreen platform with a notification icon of the
// test's own, its server on loopback: hidden and shown as the start and the icon say, the
// shared folders and mail box, Exit with and without clients and with a request open, the port
// notice, the balloon, the painted menu and the about box.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <future>
#include <optional>

#include "client/core/ClientTestSupport.h"
#include "platform/net/UdpSocket.h"
#include "platform/registry/RegistryKey.h"
#include "server/core/PackageHandler.h"
#include "server/core/ServerFixture.h"
#include "server/windows/DVUServerDlg.h"
#include "server/windows/KavoMenu.h"
#include "server/windows/ServerAboutDlg.h"
#include "server/windows/ServerDialogIds.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUi.h"
#include "ui/core/BrowserIds.h"
#include "ui/qt/FolderTreeDlg.h"
#include "ui/qt/Colors.h"
#include "ui/qt/Header.h"
#include "ui/qt/KavoListCtrl.h"
#include "ui/qt/KavoPicCtrl.h"
#include "ui/qt/QtText.h"
#include "ui/qt/LayoutInspector.h"

DUVA_QT_UI_TESTS();

namespace pw = platform::window;
namespace sd = server_dialog;
using servertest::guidOf;
using servertest::u16;
using servertest::u8;

namespace {

// Records what the window asks of its icon, and lets a test act as the user by calling the handler
// that the window has set on it.
class FakeTray final : public ITrayIcon {
public:
    // Fixed for the life of the icon. The window goes by it when it chooses between hiding and
    // minimising.
    explicit FakeTray(bool available) : available_(available) {}
    bool available() const override { return available_; }
    void show(const QIcon& icon, const QString& t) override {
        // Showing an empty icon does not count as shown, so a picture that failed to load fails
        // the tests that look at this.
        shown = !icon.isNull();
        tip = t;
    }
    void remove() override { shown = false; }
    void showMessage(const QString& title, const QString& text, int ms) override {
        // Title, text and time in one string, so that a single comparison covers all three; a
        // connection ends in "|PC1 connected.|1000".
        messages.push_back(title + QStringLiteral("|") + text + QStringLiteral("|") + QString::number(ms));
    }
    void setMenu(QMenu* m) override { menu = m; }

    bool shown = false;
    QString tip;
    QStringList messages;
    QMenu* menu = nullptr;

private:
    bool available_;
};

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() {
        testenv::makeDirs(data / "Projects");
        // The listener gets a free port and lets it go at the end of the constructor, so that the
        // window's server can bind the same number later.
        nettest::Listener free;
        port = free.port();
    }

    // Call it before start(): the window's port, folders and trusted clients come from what is
    // stored here. The entries differ in their GUID only.
    void configure(std::int32_t shareMail = 0, std::vector<GUID> trusted = {}) {
        _DUVA_SERVER_CONFIG c;
        c.shareFolders = {u16(data / "Projects")};
        c.shareMail = shareMail;
        c.port = port;
        for (const GUID& g : trusted) {
            // Inside the loop this name hides the fixture's member of the same name; the save
            // after the loop uses the member again.
            _DUVA_HOST_ITEM h;
            h.ip = u"127.0.0.1";
            h.hostName = u"PC1";
            h.userName = u"ann";
            h.guid = g;
            c.trustedHosts.push_back(h);
        }
        ASSERT_EQ(h.config.saveConfig(c), S_OK);
    }

    // Builds the window with its surroundings replaced: network settings, icon, mail check, folder
    // chooser and modal dialogs. The replacements keep a pointer to the fixture, so the window
    // must not outlive the test.
    std::unique_ptr<CDVUServerDlg> window(bool startedAtLogon, bool withTray = true, bool mail = true,
                                          bool ownChooser = false) {
        ServerWindowSeams s;
        s.network = h.seams;
        auto t = std::make_unique<FakeTray>(withTray);
        // The window takes ownership of the icon, so this pointer is good only while that window
        // lives. Each further call points it at the new window's icon.
        tray = t.get();
        s.tray = std::move(t);
        s.mailInstalled = [mail] { return mail; };
        // With ownChooser the seam stays unset and the window opens its real folder dialog.
        if (!ownChooser)
            s.chooseFolder = [this](QWidget*, const QString& title) {
                chooserTitle = title;
                return chosen;
            };
        // Prepares the dialog and notes its title but does not run it, so a test that opens one is
        // not blocked.
        s.runModal = [this](CKavoBaseDlg& dlg) {
            dlg.initDialog();
            modals.push_back(dlg.windowTitle());
            return 0;
        };
        return std::make_unique<CDVUServerDlg>(startedAtLogon, std::move(s));
    }

    // Reads the stored configuration anew, so changes the window holds but has not saved do not
    // appear.
    _DUVA_SERVER_CONFIG stored() {
        _DUVA_SERVER_CONFIG c;
        EXPECT_EQ(h.config.loadConfig(c), S_OK);
        return c;
    }

    // Declared first and so destroyed last: the shared folders are still there when the other
    // members go.
    testenv::TempDir data;
    servertest::ServerHarness h;
    clienttest::EnglishUiFile texts;
    clienttest::ScriptedPrompt prompt;
    std::uint16_t port = 0;
    FakeTray* tray = nullptr;
    // What the scripted chooser returns. Set it before the click on Add.
    std::u16string chosen;
    QString chooserTitle;
    QStringList modals;
};

} // namespace

TEST_F(MainWindowTest, StartedAtLogonOnlyTheIconShowsUntilItIsDoubleClicked) {
    configure();
    auto w = window(true);
    w->start();
    // Handles the waiting events first, so that a window which was merely about to appear would be
    // noticed.
    qttest::pump();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(tray->shown);
    EXPECT_EQ(tray->tip, QStringLiteral("BRIMVALE Kestrom"));
    ASSERT_NE(tray->onDoubleClick, nullptr);
    tray->onDoubleClick();
    ASSERT_TRUE(qttest::waitUntil([&] { return w->isVisible(); }));
    ASSERT_EQ(w->folderList()->topLevelItemCount(), 1);
    EXPECT_EQ(u8(w->folderList()->topLevelItem(0)->text(0).toStdU16String()), data / "Projects");
    // Cancel and the close box hide it again; the server goes on.
    QTest::mouseClick(w->item(sd::IDC_CANCEL), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(SUCCEEDED(w->networkResult()));
    // Connecting proves that the server still listens after the window was hidden; the stored
    // result of the start could not show that.
    servertest::Client c(port);
    EXPECT_TRUE(c.valid());
}

TEST_F(MainWindowTest, WithoutANotificationAreaTheWindowIsMinimisedNeverHidden) {
    configure();
    // Started at logon with no notification area. A hidden window would have no icon to bring it
    // back, so it has to stay on the taskbar.
    auto w = window(true, false);
    w->start();
    ASSERT_TRUE(qttest::waitUntil([&] { return w->isVisible(); }));
    EXPECT_TRUE(w->isMinimized());
    // Restored first, so that Cancel is pressed in an open window and not in one already
    // minimised.
    w->showNormal();
    QTest::mouseClick(w->item(sd::IDC_CANCEL), Qt::LeftButton);
    qttest::pump();
    // Qt counts a minimised window as visible, so isVisible() tells minimised from hidden.
    EXPECT_TRUE(w->isVisible());
    w->close();
    qttest::pump();
    EXPECT_TRUE(w->isVisible()) << "the close box minimises";
}

TEST_F(MainWindowTest, WithoutMailTheMailBoxIsClearedDisabledAndSavedOff) {
    // Stored as on, with no mail installed below. The start alone must turn the stored value off,
    // without a click on Apply.
    configure(1);
    auto w = window(false, true, false);
    w->start();
    EXPECT_EQ(w->check(sd::IDC_MAIL), 0);
    EXPECT_FALSE(w->isItemEnabled(sd::IDC_MAIL));
    EXPECT_EQ(stored().shareMail, 0);
    w->hide();
}

TEST_F(MainWindowTest, TheMailLineReadsGreyOnlyWithoutMail) {
    configure(0);
    for (bool mail : {true, false}) {
        SCOPED_TRACE(mail);
        auto w = window(false, true, mail);
        w->start();
        QWidget* line = w->item(sd::IDC_MAIL_GUIDE);
        ASSERT_NE(line, nullptr);
        // The text's full strokes have its colour; the smoothed edges are darker.
        const QImage drawn = qttest::grab(*line);
        // Starts at black, so that the first lighter pixel replaces it. The search finds the
        // text's colour only because the text is lighter than what it stands on.
        QRgb brightest = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (qGray(drawn.pixel(x, y)) > qGray(brightest)) brightest = drawn.pixel(x, y);
        // The guide line's colour follows from whether mail is installed and not from the box,
        // which is off in both passes.
        EXPECT_EQ(QColor(brightest), mail ? ui::qt::kDarkText : QColor(170, 170, 170));
        w->hide();
    }
}

TEST_F(MainWindowTest, AddRemoveAndApplyChangeTheSharedFoldersOnlyWhenApplied) {
    configure(0);
    auto w = window(false);
    w->start();
    chosen = u16(data / "Projects");
    // The folder is already in the list from the configuration. The rows then go from 1 to 1 here,
    // to 2 with Music, stay at 2 for the network path, and end at 1 after Remove.
    QTest::mouseClick(w->item(sd::IDC_ADD), Qt::LeftButton);
    EXPECT_EQ(chooserTitle, QStringLiteral("Please select a share folder:"));
    EXPECT_EQ(w->folderList()->topLevelItemCount(), 1) << "an equal row adds nothing";
    testenv::makeDirs(data / "Music");
    chosen = u16(data / "Music");
    QTest::mouseClick(w->item(sd::IDC_ADD), Qt::LeftButton);
    EXPECT_EQ(w->folderList()->topLevelItemCount(), 2);
    chosen = u"\\\\fileserver\\share";
    QTest::mouseClick(w->item(sd::IDC_ADD), Qt::LeftButton);
    EXPECT_EQ(w->folderList()->topLevelItemCount(), 2) << "a network path is refused";
    // One message in all: the network path is told to the user, while the equal row was passed
    // over silently.
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(stored().shareFolders.size(), 1u) << "nothing saved before Apply";
    // Row 0 is Projects, the one from the configuration, so that Music alone is left to be saved.
    w->folderList()->setSelectedIndex(0);
    QTest::mouseClick(w->item(sd::IDC_REMOVE), Qt::LeftButton);
    w->setCheck(sd::IDC_MAIL, 1);
    QTest::mouseClick(w->item(sd::IDC_APPLY), Qt::LeftButton);
    const _DUVA_SERVER_CONFIG c = stored();
    EXPECT_EQ(c.shareFolders, std::list<std::u16string>{u16(data / "Music")});
    EXPECT_EQ(c.shareMail, 1);
    // Apply writes back the whole configuration, so fields that this window does not show have to
    // come through unchanged.
    EXPECT_EQ(c.port, port) << "the rest stays";
    QTest::mouseClick(w->item(sd::IDC_OK), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindowTest, AddOpensTheProductsFolderChooserUnderTheServersTitleTellsOfAMissingFolderAndAddsTheTypedOne) {
    configure(0);
    // The last argument leaves the real chooser in place, so this test has to operate it as a user
    // would.
    auto w = window(false, true, true, true);
    w->start();
    testenv::makeDirs(data / "Music");
    const std::u16string music = u16(data / "Music");
    // The click on Add does not return while the chooser is open. The timer fires inside the
    // dialog's own event loop and does the typing and clicking from there.
    QTimer user;
    int ticks = 0;
    bool seen = false;
    QObject::connect(&user, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* chooser = dynamic_cast<CFolderTreeDlg*>(top);
            if (!chooser || !chooser->isVisible() || seen) continue;
            // Set before anything is clicked, because the clicks can run events and so let the
            // timer fire again; the script must run once.
            seen = true;
            EXPECT_EQ(chooser->parentWidget(), w.get());
            EXPECT_EQ(chooser->model().type(), BROWSER_LOCAL_FOLDERS);
            EXPECT_EQ(chooser->itemText(browser_dialog::IDC_DESCRIPTION), u"Please select a share folder:");
            EXPECT_TRUE(chooser->isItemVisible(browser_dialog::IDC_FOLDER_NAME));
            QWidget* name = chooser->item(browser_dialog::IDC_FOLDER_NAME);
            name->setFocus();
            // A folder that is not there is told under the server's name, and the chooser stays.
            QTest::keyClicks(name, ui::qt::qs(u16(data / "Nowhere")));
            QTest::mouseClick(chooser->item(browser_dialog::IDC_OK), Qt::LeftButton);
            EXPECT_TRUE(chooser->isVisible());
            // The slash binds tighter than the plus, so the path is joined first and then put
            // between the two pieces of text.
            EXPECT_EQ(prompt.texts(), std::vector<std::string>{"The folder " + data / "Nowhere" + " does not exist."});
            if (!prompt.shown.empty()) {
                EXPECT_EQ(u8(prompt.shown[0].caption), "BRIMVALE Kestrom");
            }
            // Typed keys add to what the field holds, so the first path has to go before the
            // second is typed.
            chooser->setItemText(browser_dialog::IDC_FOLDER_NAME, u"");
            QTest::keyClicks(name, ui::qt::qs(music));
            QTest::mouseClick(chooser->item(browser_dialog::IDC_OK), Qt::LeftButton);
        }
        // Any other dialog (the desktop's) is closed unanswered, so that the test ends.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && !seen && ticks > 300) modal->close();
    });
    user.start(10);
    // Blocks until the chooser is closed, so the timer has to be running before this.
    QTest::mouseClick(w->item(sd::IDC_ADD), Qt::LeftButton);
    EXPECT_TRUE(seen);
    ASSERT_EQ(w->folderList()->topLevelItemCount(), 2);
    EXPECT_EQ(w->folderList()->topLevelItem(1)->text(0), ui::qt::qs(music));
}

TEST_F(MainWindowTest, ExitAsksOnlyWithClientsConnectedAndNoKeepsTheServerRunning) {
    configure(0, {guidOf(1)});
    auto w = window(false);
    w->start();
    int ended = 0;
    QObject::connect(w.get(), &CDVUServerDlg::ended, [&] { ++ended; });
    servertest::Client client(port);
    // The GUID is trusted, so the client is let in without a question and the scripted answers are
    // kept for Exit.
    ASSERT_EQ(client.handshake("PC1", "ann", guidOf(1)), 1);
    // The connection is registered on the server's side, so wait for it; Exit asks only when there
    // is one.
    ASSERT_TRUE(qttest::waitUntil([&] { return w->network().serverSocket().packageHandler()->connectionCount() == 1; }));
    ASSERT_TRUE(qttest::waitUntil([&] { return tray->messages.size() == 1; }));
    EXPECT_EQ(tray->messages[0], QStringLiteral("BRIMVALE Kestrom|PC1 connected.|1000"));
    prompt.answers = {pw::IDNO};
    // Answered with No: the signal must not come, and a new client must still be admitted.
    w->onMenuCommand(sd::ID_MENU_EXIT);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(u8(prompt.shown[0].text), clienttest::uiText("DLG_KREL", "DLG_KREL_EXITWARNING"));
    EXPECT_EQ(u8(prompt.shown[0].caption), "BRIMVALE Kestrom");
    EXPECT_EQ(ended, 0);
    servertest::Client still(port);
    EXPECT_EQ(still.handshake("PC1", "ann", guidOf(1)), 1) << "still serving";
    prompt.answers = {pw::IDYES};
    w->onMenuCommand(sd::ID_MENU_EXIT);
    EXPECT_EQ(ended, 1);
    // Yes stops the server before the window reports its end, so the connection that was open all
    // along is cut.
    EXPECT_TRUE(client.endedByServer());
    EXPECT_FALSE(tray->shown);
}

TEST_F(MainWindowTest, ExitWithoutClientsEndsAtOnceAndAnOpenRequestEndsAsARefusal) {
    configure();
    auto w = window(true);
    w->start();
    int ended = 0;
    QObject::connect(w.get(), &CDVUServerDlg::ended, [&] { ++ended; });
    // The client waits on another thread, because this one must go on handling events for the
    // request's dialog to open.
    auto answer = std::async(std::launch::async, [this] {
        servertest::Client c(port);
        return c.handshake("PC5", "eve", guidOf(5));
    });
    ASSERT_TRUE(qttest::waitUntil([&] { return w->prompt().openDialogs().size() == 1; }, std::chrono::seconds(10)));
    // The asking connection is registered, so Exit asks; Yes ends it all.
    prompt.answers = {pw::IDYES};
    const auto started = std::chrono::steady_clock::now();
    w->onMenuCommand(sd::ID_MENU_EXIT);
    EXPECT_EQ(ended, 1);
    // Looks at the future without blocking, so that events are still handled while the client gets
    // its answer.
    ASSERT_TRUE(qttest::waitUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), 0) << "the client sees a refusal";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(w->prompt().openDialogs().empty());
}

// Whichever half of the port another program holds (TCP, UDP or both), the port is told once,
// in a box over the window, and the window stays.
TEST_F(MainWindowTest, APortInUseIsToldOnceOverTheWindowAndTheWindowStays) {
    struct Case {
        const char* what;
        bool tcp, udp;
    };
    for (const Case& k : {Case{"TCP", true, false}, Case{"UDP", false, true}, Case{"both", true, true}}) {
        SCOPED_TRACE(k.what);
        // The prompt belongs to the fixture and would still hold the notice of the pass before,
        // which would spoil the count of one.
        prompt.shown.clear();
        // Holds the port for this pass only; it is released at the end of the pass, so the next
        // combination starts with a free port.
        std::optional<nettest::Listener> tcp;
        if (k.tcp) tcp.emplace(INADDR_LOOPBACK, port);
        platform::net::UdpSocket udp;
        ASSERT_EQ(udp.open(), 0);
        if (k.udp) {
            ASSERT_EQ(udp.bind(INADDR_LOOPBACK, port), 0);
        }
        ASSERT_TRUE(!tcp || tcp->valid());
        configure();
        auto w = window(false);
        w->start();
        // Only a taken TCP port makes the start fail. With UDP alone taken the result is S_OK, yet
        // the user is told all the same; with both taken there is still a single notice.
        EXPECT_EQ(w->networkResult(), k.tcp ? hresultFromWin32(win32::WSAEADDRINUSE) : S_OK);
        ASSERT_EQ(prompt.shown.size(), 1u) << testing::PrintToString(prompt.texts());
        // A position of 0 means that the text starts with these words; what follows them is left
        // open.
        EXPECT_EQ(u8(prompt.shown.front().text).find("The port " + std::to_string(port) + " is occupied"), 0u);
        EXPECT_EQ(prompt.shown.front().owner, w->getWindowHandle());
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(tray->shown);
        w->hide();
    }
}

TEST_F(MainWindowTest, TheMenuIsPaintedWhiteOnDarkWithTheItemUnderTheMouseInRed) {
    configure();
    auto w = window(true);
    w->start();
    CKavoMenu* menu = w->trayMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(tray->menu, menu) << "the desktop's own menu gets the same items";
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Settings"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("About"));
    EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("Exit"));
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(qttest::waitUntil([&] { return menu->isVisible(); }));
    // Stands in for the mouse resting on About, so the picture does not depend on where the
    // pointer is.
    menu->setActiveAction(menu->actions()[1]);
    qttest::pump();
    const QImage image = qttest::grab(*menu);
    const QRect hot = menu->actionGeometry(menu->actions()[1]);
    const QRect cold = menu->actionGeometry(menu->actions()[0]);
    // More than half of the item's area, not all of it, since the text and the frame take their
    // share of the pixels.
    EXPECT_GT(qttest::countColor(image, hot, CKavoMenu::kHighlight), hot.width() * hot.height() / 2);
    EXPECT_GT(qttest::countColor(image, hot, Qt::white), 0);
    EXPECT_GT(qttest::countColor(image, hot, CKavoMenu::kFrameDark), hot.width() / 2);
    EXPECT_GT(qttest::countColor(image, cold, CKavoMenu::kBackground), cold.width() * cold.height() / 2);
    // Exactly none here, so a highlight that ran over into the neighbouring item would be caught.
    EXPECT_EQ(qttest::countColor(image, cold, CKavoMenu::kHighlight), 0);
    menu->hide();
    // The scripted runModal notes the title of the about box and returns, so the trigger does not
    // block.
    menu->actions()[1]->trigger();
    EXPECT_EQ(modals, QStringList{QStringLiteral("About BRIMVALE Kestrom")});
    menu->actions()[0]->trigger();
    EXPECT_TRUE(w->isVisible()) << "Settings shows the window";
    w->hide();
}

TEST_F(MainWindowTest, TheAboutBoxShowsTheInstalledVersionOnlyFromABoundedString) {
    const std::u16string label = u"BRIMVALE Duvanel Support V";
    testenv::TempDir machine;
    // Points the machine-wide registry at a file in the temporary folder. Declared after that
    // folder, so the variable is put back before the folder is removed.
    testenv::ScopedEnv hklm{{{"DUVA_HKLM_DB", machine / "registry.db"}}};
    // Has to come before the key is created below, or the case without a key would not be tested.
    EXPECT_EQ(u8(CServerAboutDlg::versionText(label)), u8(label)) << "no key: the label alone";
    platform::registry::RegistryKey key;
    ASSERT_EQ(platform::registry::RegistryKey::create(platform::registry::Root::LocalMachine,
                                                      u"Software\\Brimvale\\Kestrom", key),
              0u);
    // The right name with the wrong type: a number is not turned into text.
    ASSERT_EQ(key.setDword(u"CurrentVersion", 2), 0u);
    EXPECT_EQ(u8(CServerAboutDlg::versionText(label)), u8(label)) << "no string";
    // Takes the place of the number under the same name. At 200 characters it is left out
    // altogether and not cut short.
    ASSERT_EQ(key.setString(u"CurrentVersion", std::u16string(200, u'9')), 0u);
    EXPECT_EQ(u8(CServerAboutDlg::versionText(label)), u8(label)) << "too long";
    ASSERT_EQ(key.setString(u"CurrentVersion", u"2.0.1"), 0u);
    EXPECT_EQ(u8(CServerAboutDlg::versionText(label)), u8(label) + "2.0.1");
}

TEST_F(MainWindowTest, ThePictureOfTwoComputersStandsInTheTitleBandBesideTheTexts) {
    configure();
    for (int dpi : {96, 192}) {
        // In force before the window is built and until after it is gone, so that sizes and
        // pictures are all made for this scale.
        qttest::ScopedDpi scale(dpi);
        auto w = window(true);
        w->initDialog();
        auto* picture = w->itemAs<CKavoPicCtrl>(server_dialog::IDC_PICTURE_TOP);
        ASSERT_NE(picture, nullptr) << dpi;
        EXPECT_EQ(picture->loaded(), 1) << dpi;  // PNG 146
        // The window itself is not shown here; isVisibleTo() asks whether the picture would be
        // visible if it were.
        EXPECT_TRUE(picture->isVisibleTo(w.get())) << dpi;
        // The band starts under the header and is 72 units high, scaled by sy(). The picture must
        // lie wholly inside it, and the texts must end to its left.
        const QRect band(0, w->headerHeight(), w->width(), w->sy(72));
        EXPECT_TRUE(band.contains(picture->geometry())) << dpi;
        for (std::int32_t text : {server_dialog::IDC_TITLE, server_dialog::IDC_GUIDE})
            EXPECT_LT(w->item(text)->geometry().right(), picture->x()) << dpi;
    }
}

TEST_F(MainWindowTest, TheWindowMenuOpensAsTheClientsDoesFromTheBandAndTheKeyboard) {
    configure();
    auto w = window(false);
    w->start();
    qttest::showActive(*w);
    CHeader* band = w->header();
    ASSERT_NE(band, nullptr);
    // Counts the open menus among the header's children. Comparing a count shows both a menu that
    // is missing and one that opened twice.
    auto openMenus = [&] {
        int open = 0;
        for (QMenu* m : band->findChildren<QMenu*>()) open += m->isVisible() ? 1 : 0;
        return open;
    };
    // Run after each attempt, since a menu left open would be counted in the next one.
    auto closeMenus = [&] {
        for (QMenu* m : band->findChildren<QMenu*>()) m->close();
        qttest::pump();
    };
    // The second number is how many menus a right click should open: one on the title band, none
    // on the folder heading and the list.
    const std::pair<std::int32_t, int> spots[] = {
        {sd::IDC_ICON, 1}, {sd::IDC_TITLE, 1}, {sd::IDC_GUIDE, 1}, {sd::IDC_PICTURE_TOP, 1},
        {sd::IDC_FOLDER_HEADING, 0}, {sd::IDC_FOLDERS, 0},
    };
    for (const auto& [id, opens] : spots) {
        qttest::rightClick(*w->item(id));
        EXPECT_EQ(openMenus(), opens) << id;
        closeMenus();
    }
    // From the keyboard the menu opens even on the folder list, where a right click opens none.
    // The menu key and Shift+F10 have to do the same.
    for (std::int32_t id : {sd::IDC_FOLDERS, sd::IDC_MAIL}) {
        // Setting the focus takes effect only in the active window, so the window is made active
        // again for each control.
        qttest::showActive(*w);
        w->item(id)->setFocus(Qt::OtherFocusReason);
        qttest::pressMenuKey(*w->item(id));
        EXPECT_EQ(openMenus(), 1) << id;
        closeMenus();
        QTest::keyClick(w->item(id), Qt::Key_F10, Qt::ShiftModifier);
        EXPECT_EQ(openMenus(), 1) << id;
        closeMenus();
    }
}

TEST_F(MainWindowTest, TheWindowsLayOutCleanlyAtThreeScales) {
    configure();
    // 100, 150 and 200 percent of the usual 96 dots per inch.
    for (int dpi : {96, 144, 192}) {
        qttest::ScopedDpi scale(dpi);
        auto w = window(true);
        w->initDialog();
        CServerAboutDlg about;
        about.initDialog();
        for (CKavoBaseDlg* dlg : std::initializer_list<CKavoBaseDlg*>{w.get(), &about}) {
            // ADD_FAILURE does not end the test, so one run lists the problems of both windows at
            // all three scales.
            for (const std::string& problem : ui::qt::describeProblems(*dlg)) ADD_FAILURE() << dpi << ": " << problem;
            for (const std::string& problem : ui::qt::checkKeys(*dlg)) ADD_FAILURE() << dpi << ": " << problem;
        }
    }
}
