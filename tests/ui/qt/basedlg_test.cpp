// The dialog base: built from its template at three scales, its items by id, its texts and
// message boxes, keys, closing, help, and posted messages.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>
#include <QApplication>
#include <QHeaderView>
#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/uistrings/IniFileMgr.h"
#include "platform/text/Utf.h"
#include "platform/window/PromptService.h"
#include "platform/window/Window.h"
#include "support/TestEnv.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUi.h"
#include "ui/qt/FooterButton.h"
#include "ui/qt/Header.h"
#include "ui/qt/HelpViewer.h"
#include "ui/qt/KavoBaseDlg.h"
#include "ui/qt/KavoCtrlButton.h"
#include "ui/qt/KavoCtrlCheckBox.h"
#include "ui/qt/KavoCtrlComboBox.h"
#include "ui/qt/KavoCtrlEdit.h"
#include "ui/qt/KavoCtrlStatic.h"
#include "ui/qt/KavoListCtrl.h"
#include "ui/qt/LayoutInspector.h"
#include "ui/qt/QtText.h"

DUVA_QT_UI_TESTS();

namespace pw = platform::window;
using ui::qt::qs;

namespace {

// The ids rise in the order of the template's table, which lets a test compare the order of items
// with 10 to 17.
enum : std::int32_t { ID_OK = 10, ID_OTHER = 11, ID_CHECK = 12, ID_EDIT = 13, ID_TEXT = 14, ID_COMBO = 15, ID_HIDDEN = 16, ID_OFF = 17 };

// Rectangles are left, top, right, bottom at 96 dpi, measured from below the header band: the
// edit's {10, 64, 200, 86} is 190 wide and 22 high. Just the key rule varies, so tests of the two
// rules differ in nothing else. The flags give one default, one hidden and one disabled item, each
// of which some test relies on.
DialogDef makeDef(KeyRule rule) {
    return DialogDef{9100, u"DLG_TEST", 300, 200, rule, true,
                     {
                         {ID_OK, ControlKind::Button, {10, 10, 110, 34}, CF_DEFAULT},
                         {ID_OTHER, ControlKind::FooterButton, {120, 10, 220, 34}},
                         {ID_CHECK, ControlKind::CheckBox, {10, 40, 200, 58}},
                         {ID_EDIT, ControlKind::Edit, {10, 64, 200, 86}},
                         {ID_TEXT, ControlKind::Static, {10, 92, 290, 108}},
                         {ID_COMBO, ControlKind::ComboBox, {10, 114, 150, 136}},
                         {ID_HIDDEN, ControlKind::Static, {10, 140, 100, 156}, CF_HIDDEN},
                         {ID_OFF, ControlKind::Button, {230, 10, 290, 34}, CF_DISABLED},
                     }};
}

// Records the commands and posted messages it receives instead of acting on them, so a click in a
// test has no effect beyond its entry in commands.
class TestDlg : public CKavoBaseDlg {
public:
    // The binding replaces the class the kind would get by default, and is made in the constructor
    // so that it is known before initDialog builds the items.
    explicit TestDlg(const DialogDef& def) : CKavoBaseDlg(def) { bind<CFooterButton>(ID_OTHER); }
    std::vector<std::pair<int, int>> commands;
    std::vector<pw::Message> messages;
    // Counts calls, to show that a second initDialog does not load the texts again.
    int loads = 0;

protected:
    HRESULT loadUIStrings() override {
        ++loads;
        setWindowUIString(u"TEST_TITLE");
        setDlgItemUIString(ID_OK, u"TEST_OK");
        setDlgItemUIString(ID_OTHER, u"TEST_OTHER");
        setDlgItemUIString(ID_CHECK, u"TEST_CHECK");
        setDlgItemUIString(ID_TEXT, u"TEST_TEXT");
        setDlgItemUIString(ID_OFF, u"TEST_OFF");
        return S_OK;
    }
    bool OnInitDialog() override {
        loadUIStrings();
        // The template gives a combo box no entries; without these, selecting index 1 would have
        // nothing to select.
        itemAs<CKavoCtrlComboBox>(ID_COMBO)->addItems({"One", "Two"});
        return true;
    }
    void onCommand(std::int32_t id, int code) override { commands.emplace_back(id, code); }
    std::intptr_t onMessage(const pw::Message& msg) override {
        messages.push_back(msg);
        return 1;
    }
};

// Points the process-wide CIniFileMgr at a UI.ini of the test's own and puts the earlier path back
// at the end of the scope. The destructor's body runs before the members are destroyed, so the
// manager has left the file by the time dir_ goes.
class UiFile {
public:
    explicit UiFile(const std::string& text) {
        testenv::writeText(dir_ / "UI.ini", text);
        CIniFileMgr::getInstance()->initialize(platform::fromUtf8(dir_ / "UI.ini"));
    }
    ~UiFile() { CIniFileMgr::getInstance()->initialize(saved_); }

private:
    testenv::TempDir dir_;
    // This initializer runs before the constructor's body calls initialize, so it still sees the
    // earlier path.
    std::u16string saved_ = CIniFileMgr::getInstance()->path();
};

// The section [DLG_TEST] matches the name in the test templates, and DLG_MAIN_NAME is what message
// boxes show as their caption. The tags and ampersands in the texts are there to show that they
// are neither interpreted nor dropped.
const char* kTexts =
    "[DLG_MAIN]\nDLG_MAIN_NAME=Product T\nDLG_MAIN_MSG_ERROR=Failed, code 0x%08X\n"
    "[DLG_TEST]\nTEST_TITLE=<b>Title</b>\nTEST_OK=&OK\nTEST_OTHER=O&ther\nTEST_CHECK=&Keep restore points\n"
    "TEST_TEXT=<i>plain</i> & text\nTEST_OFF=O&ff\nDLG_KREL_EXITWARNING=Leave now?\n";

// Answers each message box at once with a preset result, so no modal box can block a test, and
// keeps what was asked. The texts arrive as views and are copied, because the caller's strings may
// be gone when a test looks at them.
class ScriptedPrompt : public pw::IPromptService {
public:
    struct Box {
        std::u16string text, caption;
        std::uint32_t type;
    };
    std::vector<Box> shown;
    // Runs parallel to shown: the same index belongs to the same box.
    std::vector<pw::WindowHandle> owners;
    int answer = pw::IDOK;
    int messageBox(pw::WindowHandle owner, std::u16string_view t, std::u16string_view c, std::uint32_t type) override {
        shown.push_back({std::u16string(t), std::u16string(c), type});
        owners.push_back(owner);
        return answer;
    }
};

// Installs the scripted prompt for a scope. The member saved is initialized before the
// constructor's body replaces the service, so it holds the one to restore.
struct PromptScope {
    ScriptedPrompt prompt;
    pw::IPromptService* saved = pw::promptService();
    PromptScope() { pw::setPromptService(&prompt); }
    ~PromptScope() { pw::setPromptService(saved); }
};

} // namespace

TEST(KavoBaseDlg, ControlsAtTheTemplatesRectanglesScaledBelowTheHeaderBand) {
    UiFile texts(kTexts);
    for (int dpi : {96, 144, 192}) {
        qttest::ScopedDpi scale(dpi);
        TestDlg dlg(makeDef(KeyRule::Swallow));
        dlg.initDialog();
        dlg.initDialog();  // once
        EXPECT_EQ(dlg.loads, 1);
        const _DPI_STATE& s = processDpiState();
        ASSERT_NE(dlg.header(), nullptr);
        const int band = dlg.header()->bandHeight();
        EXPECT_EQ(band, scaleY(s, 14));
        EXPECT_EQ(dlg.size(), QSize(scaleX(s, 300), scaleY(s, 200) + band)) << dpi;
        // Width and height are differences of scaled edges, not scaled lengths; the two can differ
        // by a pixel when an edge rounds. At 144 dpi the band is 21, so the edit is at x 15, y 96
        // + 21 = 117, with width 300 - 15 = 285 and height 129 - 96 = 33.
        EXPECT_EQ(dlg.item(ID_EDIT)->geometry(),
                  QRect(scaleX(s, 10), scaleY(s, 64) + band, scaleX(s, 200) - scaleX(s, 10), scaleY(s, 86) - scaleY(s, 64)))
            << dpi;
        EXPECT_NE(dlg.itemAs<CKavoCtrlEdit>(ID_EDIT), nullptr);
        EXPECT_NE(dlg.itemAs<CFooterButton>(ID_OTHER), nullptr);  // bound by the dialog
        EXPECT_NE(dlg.itemAs<CKavoCtrlButton>(ID_OK), nullptr);   // the kind's dark control
        EXPECT_FALSE(dlg.isItemVisible(ID_HIDDEN));
        EXPECT_FALSE(dlg.isItemEnabled(ID_OFF));
        EXPECT_TRUE(ui::qt::checkLayout(dlg).empty()) << dpi;
        EXPECT_TRUE(ui::qt::checkKeys(dlg).empty()) << dpi;
        // Items in table order, whatever order they were made in.
        std::vector<std::int32_t> order;
        // Walks the items as the dialog itself lists them, which has to follow the template and
        // not the order of creation.
        for (const auto& [id, w] : dlg.items()) order.push_back(id);
        EXPECT_EQ(order, (std::vector<std::int32_t>{10, 11, 12, 13, 14, 15, 16, 17}));
    }
}

TEST(KavoBaseDlg, ItemsByIdAndTextsShownAsTheyAre) {
    UiFile texts(kTexts);
    TestDlg dlg(makeDef(KeyRule::Swallow));
    dlg.initDialog();
    EXPECT_EQ(dlg.windowTitle(), QString("<b>Title</b>"));
    // itemText gives the caption with its mnemonic mark, as it was set.
    EXPECT_EQ(dlg.itemText(ID_OK), u"&OK");
    EXPECT_EQ(dlg.itemText(ID_TEXT), u"<i>plain</i> & text");
    EXPECT_EQ(dlg.itemAs<CKavoCtrlStatic>(ID_TEXT)->shownText(), QString("<i>plain</i> & text"));
    dlg.setItemText(ID_EDIT, u"/srv/share");
    EXPECT_EQ(dlg.itemText(ID_EDIT), u"/srv/share");
    dlg.setCheck(ID_CHECK, 1);
    EXPECT_EQ(dlg.check(ID_CHECK), 1);
    // Read from the control as well, so that the dialog and the control cannot each keep a state
    // of their own.
    EXPECT_EQ(dlg.itemAs<CKavoCtrlCheckBox>(ID_CHECK)->check(), 1);
    dlg.selectIndex(ID_COMBO, 1);
    EXPECT_EQ(dlg.selectedIndex(ID_COMBO), 1);
    // ID_OFF starts disabled and ID_HIDDEN starts hidden by their template flags, so both calls
    // below make a real change.
    dlg.enableItem(ID_OFF, true);
    EXPECT_TRUE(dlg.isItemEnabled(ID_OFF));
    dlg.showItem(ID_HIDDEN, true);
    EXPECT_TRUE(dlg.isItemVisible(ID_HIDDEN));
    // Ids the template lacks are harmless.
    dlg.setItemText(999, u"x");
    EXPECT_EQ(dlg.itemText(999), u"");
    EXPECT_EQ(dlg.selectedIndex(999), -1);
    // A missing key shows the built-in English text, else the key.
    EXPECT_EQ(dlg.getUIText(u"NO_SUCH_KEY"), u"NO_SUCH_KEY");
    std::u16string out;
    // getUIString reports a missing key to the caller, where getUIText falls back to a text that
    // can be shown.
    EXPECT_EQ(dlg.getUIString(u"NO_SUCH_KEY", out), E_FAIL);
}

TEST(KavoBaseDlg, KeysOfTheSwallowRule) {
    UiFile texts(kTexts);
    TestDlg dlg(makeDef(KeyRule::Swallow));
    qttest::showActive(dlg);
    dlg.setFocusItem(ID_EDIT);
    // The focus has to be here at the start, or the EN_KILLFOCUS expected below would not come.
    ASSERT_EQ(dlg.focusItem(), ID_EDIT);
    QTest::keyClick(dlg.item(ID_EDIT), Qt::Key_Return);
    QTest::keyClick(dlg.item(ID_EDIT), Qt::Key_Escape);
    QTest::keyClick(dlg.item(ID_EDIT), Qt::Key_Pause, Qt::ControlModifier);
    qttest::pump();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.commands.empty());  // not even the default button
    // Enter and Space press the focused button.
    dlg.setFocusItem(ID_OTHER);
    // Swallowing applies to keys typed in a field; on a focused button Enter still clicks that
    // button.
    QTest::keyClick(dlg.item(ID_OTHER), Qt::Key_Return);
    dlg.setFocusItem(ID_OK);
    QTest::keyClick(dlg.item(ID_OK), Qt::Key_Space);
    qttest::pump();
    // Leaving the edit field is noticed too.
    EXPECT_EQ(dlg.commands, (std::vector<std::pair<int, int>>{
                                {ID_EDIT, EN_KILLFOCUS}, {ID_OTHER, BN_CLICKED}, {ID_OK, BN_CLICKED}}));
    EXPECT_TRUE(dlg.isVisible());
    dlg.hide();
}

TEST(KavoBaseDlg, KeysOfTheStandardRule) {
    UiFile texts(kTexts);
    TestDlg dlg(makeDef(KeyRule::Standard));
    qttest::showActive(dlg);
    dlg.setFocusItem(ID_EDIT);
    QTest::keyClick(dlg.item(ID_EDIT), Qt::Key_Return);  // the default button
    qttest::pump();
    // There is no EN_KILLFOCUS in the list: Enter clicks the default button while the focus stays
    // in the edit.
    EXPECT_EQ(dlg.commands, (std::vector<std::pair<int, int>>{{ID_OK, BN_CLICKED}}));
    // This switch overrides the standard rule for Escape alone, and can be taken back while the
    // dialog is open.
    dlg.setSwallowEsc(true);
    QTest::keyClick(dlg.item(ID_EDIT), Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    dlg.setSwallowEsc(false);
    QTest::keyClick(dlg.item(ID_EDIT), Qt::Key_Escape);  // Cancel
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), pw::IDCANCEL);
}

TEST(KavoBaseDlg, ABlockedCloseDoesNothingAnOtherCloseIsCancel) {
    UiFile texts(kTexts);
    TestDlg dlg(makeDef(KeyRule::Swallow));
    qttest::showActive(dlg);
    // While blocked, close() is ignored altogether: the dialog stays visible and can be closed
    // normally once the block is lifted.
    dlg.setCloseBlocked(true);
    EXPECT_TRUE(dlg.closeBlocked());
    dlg.close();
    qttest::pump();
    EXPECT_TRUE(dlg.isVisible());
    dlg.setCloseBlocked(false);
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), pw::IDCANCEL);
}

TEST(KavoBaseDlg, F1StartsTheHelpViewerOnTheHelpFileOfTheDataFolder) {
    UiFile texts(kTexts);
    std::vector<HelpCommand> started;
    // The spawner is shared by all dialogs. This one starts nothing, notes the command and returns
    // 0, which counts as started. It captures a local by reference, so it is removed again before
    // the test ends.
    CKavoBaseDlg::setHelpSpawner([&](const HelpCommand& c, const std::function<void()>&) {
        started.push_back(c);
        return 0u;
    });
    CIniFileMgr* ini = CIniFileMgr::getInstance();
    const std::u16string savedFolder = ini->programFolder();
    // The help path is built from this folder: /opt/duva gives /opt/duva/Help/ENG.html.
    ini->setProgramFolder(u"/opt/duva");
    {
        TestDlg dlg(makeDef(KeyRule::Swallow));
        qttest::showActive(dlg);
        dlg.setFocusItem(ID_EDIT);
        // The key goes to the edit, not to the dialog, to show that a focused field does not keep
        // F1 to itself.
        QTest::keyClick(dlg.item(ID_EDIT), Qt::Key_F1);
        dlg.hide();
    }
    ini->setProgramFolder(savedFolder);
    CKavoBaseDlg::setHelpSpawner({});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, "xdg-open");  // found on the search path
    // No help of the desktop's language there: the English one, whatever the language.
    EXPECT_EQ(started[0].args, (std::vector<std::string>{"/opt/duva/Help/ENG.html"}));
}

TEST(KavoBaseDlg, HelpWithoutAViewerSaysSoAndNamesTheFile) {
    UiFile texts(kTexts);
    PromptScope prompts;
    // A result other than 0 means the program could not be started.
    CKavoBaseDlg::setHelpSpawner([](const HelpCommand&, const std::function<void()>&) { return 2u; });  // no such program
    CIniFileMgr* ini = CIniFileMgr::getInstance();
    const std::u16string savedFolder = ini->programFolder();
    ini->setProgramFolder(u"/opt/duva");
    {
        TestDlg dlg(makeDef(KeyRule::Swallow));
        dlg.launchHelp();
    }
    ini->setProgramFolder(savedFolder);
    CKavoBaseDlg::setHelpSpawner({});
    ASSERT_EQ(prompts.prompt.shown.size(), 1u);
    // kTexts has no text for this message, so the wording is the built-in one; the check looks
    // just for the path in it.
    EXPECT_NE(prompts.prompt.shown[0].text.find(u"/opt/duva/Help/ENG.html"), std::u16string::npos)
        << platform::toUtf8(prompts.prompt.shown[0].text);
    EXPECT_EQ(prompts.prompt.shown[0].caption, u"Product T");
    // Help that cannot open is something gone wrong, not a notice.
    EXPECT_EQ(prompts.prompt.shown[0].type, pw::MB_OK | pw::MB_ICONEXCLAMATION);
}

namespace {

// The desktop's opener as a script of the test's own, alone on the search path.
class HelpOpener : public ::testing::Test {
protected:
    testenv::TempDir bin;
    // Replaces the search path instead of extending it, so a desktop opener installed on the
    // machine is not found. The scripts therefore call sleep by its full path. It reads bin, which
    // has to be declared before it.
    testenv::ScopedEnv path{{{"PATH", bin.path()}}};
    // Gives the message a known wording with one %s for the file, so these tests can compare whole
    // texts.
    UiFile texts{std::string(kTexts) + "[COMMON]\nCOMMON_MSG_NOHELPVIEWER=No opener. The help file is %s\n"};
    PromptScope prompts;
    std::u16string savedFolder = CIniFileMgr::getInstance()->programFolder();

    void SetUp() override {
        CIniFileMgr::getInstance()->setProgramFolder(u"/opt/duva");
        // The cases depend on this wait being over well before a script that sleeps for one second
        // ends, yet lasting longer than a script that exits at once.
        ui::qt::setHelpViewerWait(300);
    }
    void TearDown() override {
        // Whatever a test left running has ended and is collected before the next one.
        ASSERT_TRUE(qttest::waitUntil([] { return ui::qt::helpViewersRunning() == 0; }, std::chrono::seconds(10)));
        ui::qt::setHelpViewerWait(0);
        // A test's maker may hold a reference to its own locals, so it must not stay installed
        // after the test.
        ui::qt::setNewWindowWatchMaker({});
        CIniFileMgr::getInstance()->setProgramFolder(savedFolder);
    }
    // Writes an executable script named xdg-open that stores its first argument in the file
    // "opened" and then runs body. With the body "exit 3" it records the help file's path and ends
    // with status 3. Without a call to this function bin stays empty and there is no opener at
    // all.
    void opener(const std::string& body) {
        testenv::writeText(bin / "xdg-open", "#!/bin/sh\necho \"$1\" > \"" + bin / "opened" + "\"\n" + body + "\n");
        ::chmod((bin / "xdg-open").c_str(), 0755);
    }
    // Children of this process that ended and were never waited for.
    static int zombies() {
        int found = 0;
        QDir proc(QStringLiteral("/proc"));
        for (const QString& entry : proc.entryList(QDir::Dirs)) {
            bool number = false;
            // Processes are the entries of /proc with a number as name; others, such as "self",
            // are skipped.
            entry.toInt(&number);
            if (!number) continue;
            const std::string stat = testenv::readText("/proc/" + entry.toStdString() + "/stat");
            // The command name stands in parentheses and may itself hold spaces or a ')', so the
            // last ')' marks its end. In "12 (a) b) Z 7" the text after it is " Z 7", the state
            // and the parent's id.
            const std::size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            int ppid = 0;
            // State Z is a process that has ended but whose parent has not waited for it; other
            // parents' children do not count.
            if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == ::getpid() && state == 'Z')
                ++found;
        }
        return found;
    }
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& b : prompts.prompt.shown) out.push_back(platform::toUtf8(b.text));
        return out;
    }
};

// Gives a fixed answer in place of watching the display, so the cases do not depend on the desktop
// they run on.
class FixedWindowWatch : public ui::qt::NewWindowWatch {
public:
    explicit FixedWindowWatch(std::optional<bool> up) : up_(up) {}
    std::optional<bool> windowCameUp() override { return up_; }

private:
    std::optional<bool> up_;
};

} // namespace

TEST_F(HelpOpener, AnOpenerThatFailsOrShowsNoWindowIsToldAsAMissingViewerAndEveryChildIsReaped) {
    const std::string told = "No opener. The help file is /opt/duva/Help/ENG.html";
    struct Case {
        const char* what;
        const char* body;
        std::optional<bool> windowCameUp;  // nullopt: the display cannot tell
        bool toldMissing;
    };
    // The rows show what decides. A bad end is told even if a window came up, and exit 0 is fine
    // without one, since the opener may have handed the file on. For an opener still running after
    // the wait the watch decides: false is told, true is not, and nullopt is given the benefit of
    // the doubt.
    const Case cases[] = {
        {"no program for the file", "exit 3", false, true},
        {"killed", "kill -9 $$", true, true},
        {"handed on to a viewer", "exit 0", false, false},
        {"no window within its wait", "/bin/sleep 1", false, true},
        {"the viewer itself, its window up", "/bin/sleep 1", true, false},
        {"a display that cannot tell", "/bin/sleep 1", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one fixture, so boxes from the case before have to go first.
        prompts.prompt.shown.clear();
        opener(c.body);
        ui::qt::setNewWindowWatchMaker([&c] { return std::make_unique<FixedWindowWatch>(c.windowCameUp); });
        {
            TestDlg dlg(makeDef(KeyRule::Swallow));
            qttest::showActive(dlg);
            dlg.launchHelp();
            // Past the wait and the opener's end: it is collected, and told at most once.
            ASSERT_TRUE(qttest::waitUntil([] { return ui::qt::helpViewersRunning() == 0; }, std::chrono::seconds(10)));
            // Keeps handling events for a while longer, so that a second message for the same
            // failure would still be caught by the comparison below.
            qttest::pump(std::chrono::milliseconds(400));
            dlg.hide();
        }
        // The script did run and got the path as one argument; the line end comes from echo.
        EXPECT_EQ(testenv::readText(bin / "opened"), "/opt/duva/Help/ENG.html\n");
        EXPECT_EQ(boxes(), c.toldMissing ? std::vector<std::string>{told} : std::vector<std::string>{});
        if (c.toldMissing) {
            EXPECT_EQ(prompts.prompt.shown[0].caption, u"Product T");
        }
        // Each opener has been waited for, including the killed one and those that outlived the
        // wait.
        EXPECT_EQ(zombies(), 0);
    }
}

TEST_F(HelpOpener, WithoutAnOpenerOnTheSearchPathTheUserIsToldAtOnce) {
    TestDlg dlg(makeDef(KeyRule::Swallow));
    // No script was written, so the start itself fails, and the message is there when launchHelp
    // returns, without any events being handled in between.
    dlg.launchHelp();
    EXPECT_EQ(boxes(), (std::vector<std::string>{"No opener. The help file is /opt/duva/Help/ENG.html"}));
    EXPECT_EQ(ui::qt::helpViewersRunning(), 0u);
}

TEST_F(HelpOpener, AFailureAfterItsDialogWentIsStillToldWithoutAnOwner) {
    // The short sleep lets the dialog be destroyed before the script fails.
    opener("/bin/sleep 0.2; exit 4");
    {
        TestDlg dlg(makeDef(KeyRule::Swallow));
        dlg.launchHelp();
    }
    ASSERT_TRUE(qttest::waitUntil([&] { return !prompts.prompt.shown.empty(); }));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"No opener. The help file is /opt/duva/Help/ENG.html"}));
    // The dialog that asked for help is gone, so the box must come with an empty owner handle, not
    // with that of a destroyed window.
    EXPECT_FALSE(prompts.prompt.owners.back());
}

TEST(KavoBaseDlg, MessageBoxesCarryTheProductNameAndTheirTexts) {
    UiFile texts(kTexts);
    PromptScope prompts;
    TestDlg dlg(makeDef(KeyRule::Swallow));
    dlg.showErrorMessage(E_FAIL);
    // The answer set here has to come back unchanged as the result of the next call.
    prompts.prompt.answer = pw::IDYES;
    EXPECT_EQ(dlg.showExitWarning(), pw::IDYES);
    prompts.prompt.answer = pw::IDCANCEL;
    EXPECT_EQ(dlg.showUIMessage(u"TEST_TEXT", pw::MB_OKCANCEL), pw::IDCANCEL);
    ASSERT_EQ(prompts.prompt.shown.size(), 3u);
    // The code fills the %08X of DLG_MAIN_MSG_ERROR; E_FAIL is 0x80004005.
    EXPECT_EQ(prompts.prompt.shown[0].text, u"Failed, code 0x80004005");
    EXPECT_EQ(prompts.prompt.shown[0].caption, u"Product T");
    EXPECT_EQ(prompts.prompt.shown[0].type, pw::MB_ICONERROR);
    EXPECT_EQ(prompts.prompt.shown[1].text, u"Leave now?");
    EXPECT_EQ(prompts.prompt.shown[1].type, pw::MB_YESNO | pw::MB_ICONQUESTION);
    // showUIMessage takes a key, and the text found under it reaches the box with its tags and
    // ampersand intact.
    EXPECT_EQ(prompts.prompt.shown[2].text, u"<i>plain</i> & text");
}

TEST(KavoBaseDlg, PostedMessagesReachTheDialogUntilItIsGone) {
    UiFile texts(kTexts);
    // Declared outside the block so that it outlives the dialog and can be tried again afterwards.
    pw::WindowHandle handle;
    {
        TestDlg dlg(makeDef(KeyRule::Swallow));
        handle = dlg.getWindowHandle();
        // Posted from another thread and joined, so the message is queued before the wait below;
        // the dialog receives it on this thread while waitUntil handles events.
        std::thread([&] { pw::postMessage(handle, pw::WM_USER + 100, 7, 8); }).join();
        ASSERT_TRUE(qttest::waitUntil([&] { return !dlg.messages.empty(); }));
        EXPECT_EQ(dlg.messages[0].message, pw::WM_USER + 100);
        EXPECT_EQ(dlg.messages[0].wParam, 7u);
    }
    // Posting to a destroyed dialog's handle reports failure to the sender.
    EXPECT_FALSE(pw::postMessage(handle, pw::WM_USER, 0, 0));
}

TEST(LayoutInspector, FindsOverlapsCutCaptionsAndSharedMnemonics) {
    UiFile texts(kTexts);
    // Two faults show in the rectangles alone: the first two buttons share the area from 20 to 30
    // both ways, and ID_TEXT ends at 260 in a dialog 200 wide. ID_OFF is the sound item among
    // them.
    DialogDef bad{9101, u"DLG_TEST", 200, 100, KeyRule::Swallow, false,
                  {
                      {ID_OK, ControlKind::Button, {10, 10, 30, 30}},       // far too narrow for "&OK"? see below
                      {ID_OTHER, ControlKind::Button, {20, 20, 120, 40}},   // overlaps the first
                      {ID_TEXT, ControlKind::Static, {150, 10, 260, 30}},   // past the right edge
                      {ID_OFF, ControlKind::Button, {10, 60, 110, 84}},
                  }};
    class BadDlg : public CKavoBaseDlg {
    public:
        using CKavoBaseDlg::CKavoBaseDlg;
        // Loads nothing, so the captions are just those the test sets.
        HRESULT loadUIStrings() override { return S_OK; }
    } dlg(bad);
    dlg.initDialog();
    // This long caption has to fit a button 20 wide, and its S is also the mnemonic of "&Stop" on
    // the next line.
    dlg.setItemText(ID_OK, u"&Start the synchronization");
    dlg.setItemText(ID_OTHER, u"&Stop");
    dlg.setItemText(ID_OFF, u"&Help");
    using K = LayoutProblem::Kind;
    const auto problems = ui::qt::checkLayout(dlg);
    auto has = [&](K kind, std::int32_t id) {
        return std::any_of(problems.begin(), problems.end(), [&](const LayoutProblem& p) { return p.kind == kind && p.id == id; });
    };
    EXPECT_TRUE(has(K::Overlap, ID_OK));
    EXPECT_TRUE(has(K::OutsideClient, ID_TEXT));
    EXPECT_TRUE(has(K::TextDoesNotFit, ID_OK));
    // "&Help" fits its button, which shows that the check does not report each caption it meets.
    EXPECT_FALSE(has(K::TextDoesNotFit, ID_OFF));
    EXPECT_EQ(ui::qt::checkKeys(dlg), (std::vector<std::string>{"more than one control answers Alt+S"}));
}

TEST(LayoutInspector, SeesCutColumnTitlesAndCellsAndTextsAgainstTheirNeighbours) {
    UiFile texts(kTexts);
    enum : std::int32_t { ID_LABEL = 30, ID_FIELD = 31, ID_LIST = 32 };
    DialogDef def{9103, u"DLG_TEST", 400, 200, KeyRule::Swallow, false,
                  {
                      {ID_LABEL, ControlKind::Static, {10, 10, 110, 28}},
                      {ID_FIELD, ControlKind::Edit, {200, 10, 300, 30}},
                      {ID_LIST, ControlKind::ListCtrl, {10, 40, 390, 190}},
                  }};
    class ListDlg : public CKavoBaseDlg {
    public:
        using CKavoBaseDlg::CKavoBaseDlg;
        HRESULT loadUIStrings() override { return S_OK; }
    } dlg(def);
    dlg.initDialog();
    auto* list = dlg.itemAs<CKavoListCtrl>(ID_LIST);
    list->addColumn(QStringLiteral("Last modified"), 150);
    list->addColumn(QStringLiteral("Location"), 200);
    // Marks the path column as one that may be cut. Its path is far wider than 200, yet the layout
    // check below has to come out empty.
    list->setColumnMayShorten(1);
    list->addRow({QStringLiteral("12/17/26 18:44:20"), QStringLiteral("/home/ann/a/long/way/down/to/the/file.txt")});
    using K = LayoutProblem::Kind;
    // Runs checkLayout anew on each call, because the test changes the layout between calls. For a
    // problem with a single item, other stays 0.
    auto has = [&](K kind, std::int32_t id, std::int32_t other = 0) {
        const auto problems = ui::qt::checkLayout(dlg);
        return std::any_of(problems.begin(), problems.end(),
                           [&](const LayoutProblem& p) { return p.kind == kind && p.id == id && p.other == other; });
    };
    // The streamed part is evaluated just when the check fails, so front() is not called on an
    // empty list here.
    EXPECT_TRUE(ui::qt::checkLayout(dlg).empty()) << ui::qt::describeProblems(dlg).front();

    // The label's text reaching the field beside it, though their boxes do not touch.
    dlg.setItemText(ID_LABEL, u"Transfer Type:");
    auto* label = dlg.item(ID_LABEL);
    const int textWidth = label->fontMetrics().horizontalAdvance(QStringLiteral("Transfer Type:"));
    // The label becomes exactly as wide as its text. With the field one pixel further on, the
    // boxes are apart but the text still counts as touching; with a gap of dlg.sx(4) it does not.
    label->setGeometry(10, 10, textWidth, label->height());
    dlg.item(ID_FIELD)->move(10 + textWidth + 1, 10);
    EXPECT_TRUE(has(K::TextTouches, ID_LABEL, ID_FIELD));
    dlg.item(ID_FIELD)->move(10 + textWidth + dlg.sx(4), 10);
    EXPECT_FALSE(has(K::TextTouches, ID_LABEL, ID_FIELD));

    // A column made too narrow for its title ("Last modifiec") and its dates ("12/17/26 ...").
    list->setColumnWidth(0, list->header()->fontMetrics().horizontalAdvance(QStringLiteral("Last modif")));
    EXPECT_TRUE(has(K::TextElided, ID_LIST));
    const auto problems = ui::qt::describeProblems(dlg);
    EXPECT_EQ(std::count_if(problems.begin(), problems.end(),
                            [](const std::string& p) { return p.find("column 0") != std::string::npos; }),
              2)
        << "the title and the widest cell";
    // Taken before fitting: fitColumns may move room from one column to the other but must keep
    // the sum.
    const int total = list->columnWidth(0) + list->columnWidth(1);
    list->fitColumns();  // the date column takes its room from the paths
    EXPECT_TRUE(ui::qt::checkLayout(dlg).empty()) << ui::qt::describeProblems(dlg).front();
    EXPECT_EQ(list->columnWidth(0) + list->columnWidth(1), total);
    EXPECT_LT(list->columnWidth(1), 200);

    // A shortened path shows whole as the tooltip of its cell; a date that shows whole has none.
    list->resize(list->width(), list->height());
    qttest::showActive(dlg);
    // Sends the tooltip event by hand at the centre of a cell in row 0. sendEvent returns after
    // the event was handled, so the tooltip can be read at once without waiting for the hover
    // delay.
    auto tipAt = [&](int column) {
        const QRect cell = list->visualRect(list->model()->index(0, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(), list->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The cell without a tooltip comes first; after the other one, a tip still on screen would be
    // taken for its own.
    EXPECT_EQ(tipAt(0), QString());
    EXPECT_EQ(tipAt(1), QStringLiteral("/home/ann/a/long/way/down/to/the/file.txt"));
}

TEST(KavoBaseDlg, ComboListsPickerTimesRadioButtonsAndLeavingAnEdit) {
    UiFile texts(kTexts);
    enum : std::int32_t { ID_LIST = 20, ID_DATE = 21, ID_RADIO_A = 22, ID_RADIO_B = 23, ID_FIRST = 24, ID_SECOND = 25 };
    DialogDef def{9102, u"DLG_TEST", 300, 120, KeyRule::Swallow, false,
                  {
                      {ID_LIST, ControlKind::ComboBox, {10, 10, 150, 32}},
                      {ID_DATE, ControlKind::DateTimePicker, {10, 40, 150, 62}},
                      {ID_RADIO_A, ControlKind::RadioButton, {10, 70, 30, 88}},
                      {ID_RADIO_B, ControlKind::RadioButton, {40, 70, 60, 88}},
                      {ID_FIRST, ControlKind::Edit, {160, 10, 290, 32}},
                      {ID_SECOND, ControlKind::Edit, {160, 40, 290, 62}},
                  }};
    class ItemsDlg : public CKavoBaseDlg {
    public:
        using CKavoBaseDlg::CKavoBaseDlg;
        std::vector<std::pair<int, int>> commands;
        HRESULT loadUIStrings() override { return S_OK; }
        void onCommand(std::int32_t id, int code) override { commands.emplace_back(id, code); }
    } dlg(def);
    qttest::showActive(dlg);

    dlg.setItemList(ID_LIST, {u"00:00", u"00:30", u"01:00"});
    EXPECT_EQ(dlg.itemList(ID_LIST), (std::vector<std::u16string>{u"00:00", u"00:30", u"01:00"}));
    // Filling the list selects nothing by itself.
    EXPECT_EQ(dlg.selectedIndex(ID_LIST), -1);
    dlg.selectIndex(ID_LIST, 2);
    EXPECT_EQ(dlg.itemText(ID_LIST), u"01:00");

    // This is 36000 seconds past a UTC midnight, so a picker that kept just the day would give
    // back another value.
    const std::int64_t time = 1709460000;  // with a time of day, kept whole
    dlg.setItemTime(ID_DATE, time);
    EXPECT_EQ(dlg.itemTime(ID_DATE), time);

    dlg.setCheck(ID_RADIO_A, 1);
    EXPECT_EQ(dlg.check(ID_RADIO_A), 1);
    // A real click, not setCheck, so the exclusion is tested along the path a user takes.
    QTest::mouseClick(dlg.item(ID_RADIO_B), Qt::LeftButton);
    EXPECT_EQ(dlg.check(ID_RADIO_B), 1);
    EXPECT_EQ(dlg.check(ID_RADIO_A), 0) << "one of a parent's radio buttons at a time";
    EXPECT_TRUE(ui::qt::checkLayout(dlg).empty());

    // The steps above may have left commands of their own, and the comparison below is exact.
    dlg.commands.clear();
    dlg.setFocusItem(ID_FIRST);
    dlg.setFocusItem(ID_SECOND);
    // Leaving the first edit is reported once; the second one, gaining the focus, reports nothing.
    EXPECT_EQ(dlg.commands, (std::vector<std::pair<int, int>>{{ID_FIRST, EN_KILLFOCUS}}));
    dlg.hide();
}
