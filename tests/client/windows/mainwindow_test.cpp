// The main window on Qt over the real engine and task store in a home of the test's own: a run
// of two tasks shown row by row and stored in the task files, a conflict question over the
// window, a scheduled start that runs its one task and closes the window by itself, the rows'
// looks, the about box and the layout at three scales.
#include "client/windows/WindowTestSupport.h"

#include <atomic>
#include <thread>

#include <QDragEnterEvent>
#include <QMenu>
#include <QTest>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "client/core/ClientTestSupport.h"
#include "client/core/InstalledVersion.h"
#include "client/core/MainWindowIds.h"
#include "client/core/RunResultNotice.h"
#include "client/core/TaskDialogIds.h"
#include "client/core/ScheduledTask.h"
#include "client/windows/AboutDlg.h"
#include "client/windows/DialogFactory.h"
#include "client/windows/FolderDlg.h"
#include "client/windows/ItemDlg.h"
#include "client/windows/KavoDlg.h"
#include "client/windows/LogDlg.h"
#include "client/windows/OverwriteDlg.h"
#include "client/windows/PreviewDlg.h"
#include "client/windows/RestoreDialog.h"
#include "common/ProductNames.h"
#include "engine/syncmgr/RunValues.h"
#include "engine/taskstore/SyncTaskManager.h"
#include "platform/text/DateText.h"
#include "platform/window/Window.h"
#include "ui/core/PowerEvents.h"
#include "ui/qt/DlgListBox.h"
#include "ui/qt/Colors.h"
#include "ui/qt/FooterButton.h"
#include "ui/qt/Header.h"
#include "ui/qt/MyProgressCtrl.h"

// Each test builds the main window on the fixture's own task store, in most cases after storing
// task files there, and drives it with clicks, posted window messages or a scheduled task number.
// The engine copies real files on its own threads, and a hook before the copy counts it and can
// hold it, so that a test can look at the window in the middle of a run. Results are checked in
// the window's controls, in the stored tasks and in the target folders. Message boxes end up in
// `prompt`. The scheduled task number outlives a window, so the fixture resets it around each
// test.
DUVA_QT_UI_TESTS();

using namespace synctest;
using namespace windowtest;
using namespace main_window;
namespace pw = platform::window;
namespace row = task_row;

namespace {

// The limit for the waits on a run and for a held copy, so a run that goes wrong fails the test
// instead of hanging it.
constexpr auto kGuard = std::chrono::seconds(15);
// A fixed time in the past that storeTask gives its tasks as modify time; a real run must store a
// later one.
constexpr std::int64_t kCreated = 1650000000;

class MainWindow : public SyncFixture {
protected:
    clienttest::ScriptedPrompt prompt;
    // While `hold` is set, each copy waits until the test let that many copies go.
    std::atomic<int> copies{0};
    // A running total, not a step: copy n goes on once `letGo` reaches n. With `letGo` at 1 the
    // first copy passes and the second still waits.
    std::atomic<int> letGo{0};
    // These three are atomic because the hook reads them on the engine's thread while the test
    // changes them on its own.
    std::atomic<bool> hold{false};

    void SetUp() override {
        SyncFixture::SetUp();
        // The number is shared by the whole process; one left over would turn the next window into
        // a scheduled start.
        setScheduledTaskNumber(0);
        factory.prepare = [this](HookedDataIO& io) {
            io.beforeCopy = [this](const _DUVA_SYNC_ITEM&) {
                // The count goes up before the wait, so a test that sees copies >= 1 knows that
                // the copy has been reached but, under `hold`, that its file is not there yet.
                const int n = ++copies;
                const auto end = std::chrono::steady_clock::now() + kGuard;
                while (hold && letGo < n && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                // The files still arrive after this result, so the hook delays the copy and does
                // not replace it.
                return S_FALSE;
            };
        };
    }
    void TearDown() override {
        // A test that stopped at a failed assertion may leave a copy waiting; it has to go on
        // before the base fixture clears up.
        hold = false;
        setScheduledTaskNumber(0);
        SyncFixture::TearDown();
    }

    // A task file in the store: one file to copy from its own s<no> to t<no>.
    _DUVA_TASK_DATA storeTask(std::uint32_t no, const std::string& name, bool enabled = true,
                              const std::function<void(_DUVA_TASK_DATA&)>& change = {}) {
        const std::string n = std::to_string(no);
        writeFile(dir("s" + n + "/file" + n + ".txt"), "text " + n);
        testenv::makeDirs(dir("t" + n));
        _DUVA_TASK_DATA t = makeTask(no, name, dir("s" + n), dir("t" + n), nullptr);
        t.enabled = enabled ? 1 : 0;
        t.modifyTime = kCreated;
        // A task that has not run yet: its row hides the count until a first result comes in.
        t.lastSyncTime = uiTimeNever();
        // The change comes after the defaults and before the save, so it can override any field
        // set above.
        if (change) change(t);
        // The task goes to the store through a manager of its own, so the tests call this before
        // they make the window that loads it.
        CSyncTaskManager store;
        EXPECT_EQ(store.initialize(), S_OK);
        EXPECT_EQ(store.addTask(t), S_OK);
        return t;
    }
    static _DUVA_TASK_DATA storedTask(std::uint32_t no) {
        // A fresh manager loads the tasks again, so the result is what the run saved and not what
        // the open window remembers. The task is returned as a copy because the manager behind the
        // pointers ends with this method.
        CSyncTaskManager store;
        EXPECT_EQ(store.initialize(), S_OK);
        std::vector<_DUVA_TASK_DATA*> tasks;
        EXPECT_EQ(store.loadAllTasks(tasks), S_OK);
        for (const _DUVA_TASK_DATA* t : tasks)
            if (t->taskNo == no) return *t;
        ADD_FAILURE() << "no task " << no;
        return {};
    }
    std::unique_ptr<CKavoDlg> makeWindow() {
        UIManagerSeams s;
        s.sync = seams();
        auto dlg = std::make_unique<CKavoDlg>(nullptr, std::move(s));
        // The windows it opens are looked at, not run.
        dlg->setDialogRunner([](CKavoBaseDlg& d) {
            d.initDialog();
            // No modal loop runs, so a click that opens such a window comes back at once, as if it
            // had been answered with OK.
            return pw::IDOK;
        });
        return dlg;
    }
    // isVisibleTo asks whether the control would show if its dialog did, so the answer does not
    // depend on the dialog being on screen. A missing control counts as not shown.
    static bool shows(CKavoBaseDlg& d, std::int32_t id) { return d.item(id) && d.item(id)->isVisibleTo(&d); }
};

} // namespace

TEST_F(MainWindow, StartRunsBothTasksRowByRowStoresTheirResultsAndReturnsToIdle) {
    storeTask(1, "Documents");
    storeTask(2, "Photos");
    auto dlg = makeWindow();
    qttest::showActive(*dlg);
    ASSERT_EQ(dlg->rowList()->model().count(), 2);
    CItemDlg* first = dlg->row(0);
    CItemDlg* second = dlg->row(1);
    EXPECT_FALSE(shows(*first, row::IDC_COUNT));  // never ran

    // Set before the click, or the small copies could be over before the window is looked at.
    hold = true;
    click(*dlg, IDC_START_STOP);
    ASSERT_TRUE(qttest::waitUntil([&] { return copies >= 1; }, kGuard));
    // The copy is counted on the engine's thread and the row is changed by the window, so the one
    // does not prove the other and both are waited for.
    ASSERT_TRUE(qttest::waitUntil([&] { return first->presenter().running(); }, kGuard));
    EXPECT_TRUE(dlg->controller().syncing());
    EXPECT_EQ(dlg->itemText(IDC_START_STOP), u"Stop");
    EXPECT_FALSE(dlg->isItemEnabled(IDC_ADD_TASK));
    EXPECT_FALSE(dlg->isItemEnabled(IDC_PREVIEW));
    EXPECT_FALSE(first->isItemEnabled(row::IDC_EDIT));
    EXPECT_TRUE(shows(*first, row::IDC_PROGRESS));
    EXPECT_TRUE(first->progressTimerActive());
    EXPECT_FALSE(second->presenter().running());
    EXPECT_EQ(dlg->rowList()->model().selected(), 0);

    // Only the first copy may go. The second task starts and stops at its own copy, because 1 is
    // less than 2, so its row stays in the running state while it is checked.
    letGo = 1;
    ASSERT_TRUE(qttest::waitUntil([&] { return second->presenter().running(); }, kGuard));
    EXPECT_FALSE(first->presenter().running());
    EXPECT_EQ(dlg->rowList()->model().selected(), 1);
    hold = false;
    ASSERT_TRUE(qttest::waitUntil([&] { return !dlg->controller().syncing(); }, kGuard));

    for (CItemDlg* r : {first, second}) {
        EXPECT_FALSE(r->progressTimerActive());
        EXPECT_FALSE(shows(*r, row::IDC_PROGRESS));
        EXPECT_TRUE(shows(*r, row::IDC_COUNT));
        EXPECT_EQ(r->itemText(row::IDC_COUNT), u"1 item(s) completed");
        EXPECT_TRUE(r->isItemEnabled(row::IDC_EDIT));
    }
    for (std::uint32_t no : {1u, 2u}) {
        const _DUVA_TASK_DATA t = storedTask(no);
        // The stored time comes from the clock at the run, so it must be later than the fixed
        // creation time.
        EXPECT_GT(t.lastSyncTime, kCreated) << no;
        EXPECT_EQ(t.itemsCompleted, 1u) << no;
        EXPECT_EQ(testenv::readText(dir("t" + std::to_string(no) + "/file" + std::to_string(no) + ".txt")),
                  "text " + std::to_string(no));
    }
    EXPECT_EQ(dlg->itemText(IDC_START_STOP), u"Start");
    EXPECT_TRUE(dlg->isItemEnabled(IDC_ADD_TASK));
    EXPECT_TRUE(dlg->isItemEnabled(IDC_PREVIEW));
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(MainWindow, ARunWhoseTaskLostItsFolderEndsWithAnErrorBoxNamingThatTask) {
    storeTask(1, "Documents");
    storeTask(2, "Holiday photos");
    storeTask(3, "Music");
    // Folder 1 of two tasks deleted after they were saved.
    testenv::removeTree(dir("s2"));
    testenv::removeTree(dir("s3"));
    auto dlg = makeWindow();
    qttest::showActive(*dlg);
    click(*dlg, IDC_START_STOP);
    ASSERT_TRUE(qttest::waitUntil([&] { return !dlg->controller().syncing(); }, kGuard));
    // Two tasks fail but one box comes, after the run has ended, with both names in front of the
    // message.
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(clienttest::u8(prompt.shown[0].text),
              "Holiday photos, Music\n\n" + clienttest::uiText("DLG_MAIN", "DLG_MAIN_SYNC_FAILED"));
    EXPECT_EQ(clienttest::u8(prompt.shown[0].caption), clienttest::uiText("DLG_MAIN", "DLG_MAIN_NAME"));
    EXPECT_EQ(prompt.shown[0].type, pw::MB_OK | pw::MB_ICONERROR);
    EXPECT_EQ(testenv::readText(dir("t1/file1.txt")), "text 1");  // the others ran

    // The next run, clean, says nothing of the last one's failures.
    testenv::makeDirs(dir("s2"));
    testenv::makeDirs(dir("s3"));
    click(*dlg, IDC_START_STOP);
    ASSERT_TRUE(qttest::waitUntil([&] { return !dlg->controller().syncing(); }, kGuard));
    // Still 1: the box counted here is the one of the first run.
    EXPECT_EQ(prompt.shown.size(), 1u);
}

TEST_F(MainWindow, ASuspendHoldsTheRunBeforeItsNextTaskAndTheResumeStopsItWithTheReason) {
    storeTask(1, "Documents");
    storeTask(2, "Photos");
    auto dlg = makeWindow();
    qttest::showActive(*dlg);
    hold = true;
    click(*dlg, IDC_START_STOP);
    ASSERT_TRUE(qttest::waitUntil([&] { return copies >= 1; }, kGuard));
    const pw::WindowHandle window = static_cast<CKavoBaseDlg&>(*dlg).getWindowHandle();
    // The message is posted, so it takes effect only when the window's event loop gets to it; the
    // next line waits for that.
    ASSERT_TRUE(pw::postMessage(window, pw::WM_POWERBROADCAST, PBT_APMSUSPEND, 0));
    // An event that is not set holds the workers. It is checked for null first, as it need not
    // exist at this moment.
    ASSERT_TRUE(qttest::waitUntil([&] { return pauseEvent() && !pauseEvent()->isSet(); }, kGuard));
    // The first copy ends; the worker waits before the next pair.
    hold = false;
    // A second copy that should not happen gets 200 ms to show itself.
    qttest::pump(std::chrono::milliseconds(200));
    // The hook counts a copy before it is made, so 1 means that the second task has not even
    // reached its copy.
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(dlg->controller().syncing());
    // The resume does not carry on with the held run: it ends it, so the second file must be
    // missing and the reason is shown in a box.
    ASSERT_TRUE(pw::postMessage(window, pw::WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0));
    ASSERT_TRUE(qttest::waitUntil([&] { return !dlg->controller().syncing(); }, kGuard));
    EXPECT_FALSE(testenv::exists(dir("t2/file2.txt")));
    ASSERT_FALSE(prompt.shown.empty());
    EXPECT_EQ(clienttest::u8(prompt.shown.front().text), clienttest::uiText("DLG_MAIN", "DLG_MAIN_STOP_DESC"));
    EXPECT_FALSE(dlg->closeBlocked());
    EXPECT_EQ(dlg->itemText(IDC_START_STOP), u"Start");
}

TEST_F(MainWindow, AConflictOfTheRunIsAskedOverTheMainWindow) {
    // Without default actions the run has to ask what to do about a conflict.
    storeTask(1, "Asking", true, [](_DUVA_TASK_DATA& t) { t.useDefaultActions = 0; });
    // The target is newer than the source, which makes this pair a conflict. The task's other
    // file, file1.txt, has no counterpart in t1 and is copied without a question.
    writeFile(dir("s1/report.txt"), "source", kOld);
    writeFile(dir("t1/report.txt"), "newer target", kNew);
    auto dlg = makeWindow();
    qttest::showActive(*dlg);
    bool overMain = false;
    int asked = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        // The timer fires every 10 ms and can meet the same dialog again before it has closed. The
        // mark keeps it from being answered twice, while a second dialog would carry no mark and
        // would raise `asked` to 2.
        if (auto* d = openDialog<COverwriteDlg>(); d && !d->property("answered").toBool()) {
            d->setProperty("answered", true);
            ++asked;
            overMain = d->parentWidget() == dlg.get();
            click(*d, OverwriteDlgModel::IDC_OVERWRITE);
        }
    });
    user.start(10);
    click(*dlg, IDC_START_STOP);
    // Waiting for a copy as well makes sure that the run really did something before its end is
    // accepted.
    ASSERT_TRUE(qttest::waitUntil([&] { return copies > 0 && !dlg->controller().syncing(); }, kGuard));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(overMain);
    EXPECT_EQ(testenv::readText(dir("t1/report.txt")), "source");
}

TEST_F(MainWindow, AScheduledStartRunsOnlyItsTaskAndTheWindowClosesItselfWithoutAQuestion) {
    storeTask(1, "Documents");
    storeTask(2, "Photos");
    // Set before the window is made, so that the window comes up as a scheduled start.
    setScheduledTaskNumber(2);
    auto dlg = makeWindow();
    // initDialog and show are called one by one, so that the test can check in between that an
    // enabled task does not end the window early.
    dlg->initDialog();
    ASSERT_FALSE(dlg->ended());
    dlg->show();
    EXPECT_FALSE(dlg->isItemEnabled(IDC_ADD_TASK));
    EXPECT_FALSE(dlg->isItemEnabled(IDC_HELP));
    EXPECT_FALSE(dlg->isItemEnabled(IDC_PREVIEW));
    ASSERT_TRUE(qttest::waitUntil([&] { return dlg->ended(); }, kGuard));
    // Nobody clicked anything, yet the window ends with the result of a plain close.
    EXPECT_EQ(dlg->result(), pw::IDCANCEL);
    EXPECT_FALSE(testenv::exists(dir("t1/file1.txt")));
    EXPECT_EQ(testenv::readText(dir("t2/file2.txt")), "text 2");
    EXPECT_EQ(storedTask(2).itemsCompleted, 1u);
    // The task that was not scheduled keeps its stored state, so its folder and its time both show
    // that it did not run.
    EXPECT_EQ(storedTask(1).lastSyncTime, uiTimeNever());
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(MainWindow, AnOpenWindowShowsTheResultOfARunTheSchedulerStartedBesideIt) {
    storeTask(1, "Documents");
    storeTask(2, "Photos");
    auto dlg = makeWindow();
    // The window has to listen before the other thread sends its notice.
    dlg->listenForActivation();
    qttest::showActive(*dlg);
    CItemDlg* photos = dlg->row(1);
    ASSERT_NE(photos, nullptr);
    ASSERT_FALSE(shows(*photos, row::IDC_COUNT));
    const std::u16string created = photos->itemText(row::IDC_DATE);
    // The scheduled client, on a thread as in a process of its own: its run's result into the
    // task file, then the notice to this window.
    constexpr std::int64_t kRun = kCreated + 86400;
    // The run time is one day after the creation time, 1650000000 + 86400 = 1650086400, so the
    // row's date text has to change.
    std::thread scheduled([] {
        CSyncTaskManager store;
        std::vector<_DUVA_TASK_DATA*> tasks;
        // If the store fails there is no notice, and the wait below runs into its limit and fails
        // the test.
        if (FAILED(store.initialize()) || FAILED(store.loadAllTasks(tasks)) || !store.findTask(u"Photos")) return;
        _DUVA_TASK_DATA t = *store.findTask(u"Photos");
        t.lastSyncTime = kRun;
        t.itemsCompleted = 1;
        // The result is saved before the notice goes out, so a window that reads the task file on
        // the notice finds the new values.
        if (SUCCEEDED(store.updateTask(u"Photos", t))) tellInteractiveClientOfRunResults();
    });
    // The outcome is kept and checked only after the join: a failed assertion leaves the test at
    // once, and destroying a thread that is still joinable ends the whole process.
    const bool shown = qttest::waitUntil([&] { return shows(*photos, row::IDC_COUNT); }, kGuard);
    scheduled.join();
    ASSERT_TRUE(shown);
    EXPECT_EQ(photos->itemText(row::IDC_COUNT), u"1 item(s) completed");
    EXPECT_EQ(photos->itemText(row::IDC_DATE), platform::localeDateTimeText(kRun));
    EXPECT_NE(photos->itemText(row::IDC_DATE), created);
    EXPECT_FALSE(shows(*dlg->row(0), row::IDC_COUNT));
    EXPECT_EQ(dlg->controller().entries()[1].lastSyncTime, kRun);
}

TEST_F(MainWindow, AScheduledStartOfADisabledTaskEndsBeforeTheWindowShows) {
    storeTask(1, "Documents", false);
    setScheduledTaskNumber(1);
    auto dlg = makeWindow();
    dlg->initDialog();
    // The window has ended inside initDialog, before anything called show, and the disabled task
    // has copied nothing.
    EXPECT_TRUE(dlg->ended());
    EXPECT_EQ(copies, 0);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(MainWindow, RowsShowTheirTasksAndTheLayoutIsCleanAtThreeScales) {
    storeTask(1, "Documents");
    storeTask(2, "Archive", false);
    for (int dpi : {96, 144, 192}) {
        qttest::ScopedDpi scale(dpi);
        auto dlg = makeWindow();
        qttest::showActive(*dlg);
        CItemDlg* enabled = dlg->row(0);
        CItemDlg* disabled = dlg->row(1);
        ASSERT_NE(disabled, nullptr);
        EXPECT_EQ(enabled->itemText(row::IDC_NAME), u"Documents");
        EXPECT_EQ(enabled->itemText(row::IDC_NAME1), u"s1");
        EXPECT_EQ(enabled->check(row::IDC_ENABLED), 1);
        EXPECT_EQ(disabled->check(row::IDC_ENABLED), 0);
        // The last row is selected: its buttons show, the other row's do not.
        EXPECT_EQ(disabled->presenter().background(), row::BACK_SELECTED);
        EXPECT_TRUE(shows(*disabled, row::IDC_LOG));
        EXPECT_EQ(enabled->presenter().background(), row::BACK_ENABLED);
        EXPECT_FALSE(shows(*enabled, row::IDC_LOG));
        // The selected look hides the disabled one, so the selection moves to the other row before
        // the disabled background is checked.
        dlg->rowList()->selectItem(0);
        EXPECT_EQ(disabled->presenter().background(), row::BACK_DISABLED);
        EXPECT_FALSE(shows(*dlg, IDC_WELCOME));
        EXPECT_EQ(problems(*dlg), std::vector<std::string>{}) << dpi;
        // The rows are dialogs of their own, so their layout is checked separately from the main
        // window's.
        for (CItemDlg* r : {enabled, disabled}) EXPECT_EQ(ui::qt::describeProblems(*r), std::vector<std::string>{}) << dpi;
        // The buttons chain leftwards from Log, two scaled pixels apart.
        const int gap = dlg->sx(2);
        // QRect::right() is the last pixel inside, x + width - 1, so 1 is added to get past the
        // button. A button at x 100 with width 50 has right 149, and with a gap of 2 the next one
        // starts at 152.
        EXPECT_EQ(enabled->item(row::IDC_RESTORE)->geometry().right() + 1 + gap, enabled->item(row::IDC_LOG)->x());
        EXPECT_EQ(enabled->item(row::IDC_EDIT)->geometry().right() + 1 + gap, enabled->item(row::IDC_REMOVE)->x());
    }
}

TEST_F(MainWindow, AnEmptyListShowsTheWelcomeInsideTheRowList) {
    auto dlg = makeWindow();
    qttest::showActive(*dlg);
    EXPECT_EQ(dlg->rowList()->model().count(), 0);
    // The window's icon is built in, never read from the folder the client was started in.
    EXPECT_FALSE(dlg->windowIcon().isNull());
    ASSERT_TRUE(shows(*dlg, IDC_WELCOME));
    const QRect list = dlg->rowList()->geometry();
    const QRect welcome = dlg->item(IDC_WELCOME)->geometry();
    // 20 scaled pixels are left free on either side of the text, hence 40 less in width.
    EXPECT_EQ(welcome.x(), list.x() + dlg->sx(20));
    EXPECT_EQ(welcome.width(), list.width() - dlg->sx(40));
    // The text starts in the lower half of the list; the 1 allows for rounding when the height is
    // halved.
    EXPECT_GE(welcome.y(), list.y() + list.height() / 2 - 1);
    EXPECT_FALSE(dlg->isItemEnabled(IDC_START_STOP));
    EXPECT_FALSE(dlg->isItemEnabled(IDC_PREVIEW));
    EXPECT_EQ(dlg->rowList()->y(),
              dlg->headerHeight() + dlg->metrics().UI_TITLE_BAND_HEIGHT + dlg->metrics().UI_MAIN_BAND_HEIGHT);
    EXPECT_EQ(problems(*dlg), std::vector<std::string>{});
}

TEST_F(MainWindow, TheWindowMenuOpensFromTheWholeBandAndFromTheKeyboardWhateverHasTheFocus) {
    storeTask(1, "Documents");
    std::vector<HelpCommand> helps;
    // Help is only recorded, so no viewer starts. The spawner is static and holds a reference to
    // the local `helps`, which is why it is taken out again before the test ends.
    CKavoBaseDlg::setHelpSpawner([&](const HelpCommand& c, const std::function<void()>&) {
        helps.push_back(c);
        return 0u;
    });
    auto dlg = makeWindow();
    qttest::showActive(*dlg);
    CHeader* band = dlg->header();
    ASSERT_NE(band, nullptr);
    auto openMenus = [&] {
        std::vector<QMenu*> open;
        // A closed menu may still exist as a child of the band, so only the visible ones count as
        // open.
        for (QMenu* m : band->findChildren<QMenu*>())
            if (m->isVisible()) open.push_back(m);
        return open;
    };
    auto closeMenus = [&] {
        for (QMenu* m : openMenus()) m->close();
        // Lets the events of the closing run before the next menu is opened.
        qttest::pump();
    };
    struct Spot {
        const char* what;
        QWidget* target;
        // Left empty, it leaves the point of the click to the helper.
        std::optional<QPoint> at;
        bool opens;
    };
    // The first pixel line below the band: a click at bandBottom - 1 still opens the menu, one at
    // bandBottom does not.
    const int bandBottom = dlg->headerHeight() + dlg->metrics().UI_TITLE_BAND_HEIGHT;
    const Spot spots[] = {
        {"the strip", band, std::nullopt, true},
        {"the logo", dlg->item(IDC_LOGO), std::nullopt, true},
        {"the title", dlg->item(IDC_TITLE), std::nullopt, true},
        {"the description", dlg->item(IDC_DESC), std::nullopt, true},
        {"the band's lowest line", dlg.get(), QPoint(dlg->width() - 3, bandBottom - 1), true},
        {"just below the band", dlg.get(), QPoint(dlg->width() - 3, bandBottom), false},
        {"a column title", dlg->item(IDC_COL_FOLDER1), std::nullopt, false},
        {"a row", dlg->row(0), std::nullopt, false},
    };
    for (const Spot& spot : spots) {
        SCOPED_TRACE(spot.what);
        ASSERT_NE(spot.target, nullptr);
        qttest::rightClick(*spot.target, spot.at);
        const auto open = openMenus();
        ASSERT_EQ(open.size(), spot.opens ? 1u : 0u);
        if (spot.opens) {
            // The menu is the same from every spot: About first, then Help, which the help check
            // further down picks by its index 1.
            ASSERT_EQ(open[0]->actions().size(), 2);
            EXPECT_EQ(open[0]->actions()[0]->text(), QString::fromStdString(clienttest::uiText("DLG_MAIN", "DLG_MAIN_BUTTON9")));
            EXPECT_EQ(open[0]->actions()[1]->text(), QString::fromStdString(clienttest::uiText("DLG_MAIN", "DLG_MAIN_BUTTON8")));
        }
        closeMenus();
    }

    // The task list has the focus (the usual case), then a row's check box: the Menu key (its
    // key and the control's context-menu event make one menu) and Shift+F10.
    CDlgListBox* list = dlg->rowList();
    QWidget* check = dlg->row(0)->item(row::IDC_ENABLED);
    for (QWidget* focused : {static_cast<QWidget*>(list), check}) {
        SCOPED_TRACE(focused->metaObject()->className());
        qttest::showActive(*dlg);  // back from the menus
        focused->setFocus(Qt::OtherFocusReason);
        // The keys go to the focused widget, so the focus must have arrived before they are
        // pressed.
        ASSERT_TRUE(qttest::waitUntil([&] { return focused->hasFocus(); }));
        qttest::pressMenuKey(*focused);
        EXPECT_EQ(openMenus().size(), 1u);
        closeMenus();
        QTest::keyClick(focused, Qt::Key_F10, Qt::ShiftModifier);
        EXPECT_EQ(openMenus().size(), 1u);
        closeMenus();
    }
    // Help from the menu, and F1 with the list focused.
    qttest::pressMenuKey(*list);
    ASSERT_EQ(openMenus().size(), 1u);
    openMenus()[0]->actions()[1]->trigger();
    closeMenus();
    qttest::showActive(*dlg);
    list->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(list, Qt::Key_F1);
    CKavoBaseDlg::setHelpSpawner({});
    // One help call came from the menu and one from F1.
    EXPECT_EQ(helps.size(), 2u);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(MainWindow, TheAboutBoxShowsTheInstalledVersionInTheProductsLookAndWithoutOneTheErrorShows) {
    // The machine's registry is read from a file in the test's home, so there is no installed
    // version until the test writes one.
    testenv::ScopedEnv machine(
        std::map<std::string, std::optional<std::string>>{{"DUVA_HKLM_DB", home.home() + "/etc/registry.db"}});
    qttest::ScopedDpi scale(96);
    auto dlg = makeWindow();
    std::u16string versionLine;
    QImage painted;
    int band = 0;
    QRect ok, filler;
    bool footerButtons = false;
    // What the checks need is copied out while the about window exists, because the checks run
    // after the runner has returned.
    dlg->setDialogRunner([&](CKavoBaseDlg& d) {
        d.initDialog();
        if (auto* about = dynamic_cast<CAboutDlg*>(&d)) {
            versionLine = about->itemText(about_box::IDC_VERSION);
            band = about->headerHeight();
            ok = about->item(about_box::IDC_OK)->geometry();
            filler = about->item(about_box::IDC_FOOTER_FILLER)->geometry();
            footerButtons = dynamic_cast<CFooterButton*>(about->item(about_box::IDC_OK)) &&
                            dynamic_cast<CFooterButton*>(about->item(about_box::IDC_FOOTER_FILLER));
            painted = qttest::grab(*about);
        }
        return pw::IDOK;
    });
    qttest::showActive(*dlg);
    dlg->controller().onAbout();
    // 0x80004005 is E_FAIL, the general failure code; no version text was read in this round.
    ASSERT_EQ(prompt.texts(), (std::vector<std::string>{"Unexpected Error! Error Code = 0x80004005"}));
    EXPECT_EQ(prompt.shown[0].type & pw::MB_ICONMASK, pw::MB_ICONERROR);
    EXPECT_TRUE(versionLine.empty());

    ASSERT_EQ(writeInstalledVersion(product::kClientRegKey, u"2.0.1.5"), 0u);
    dlg->controller().onAbout();
    // Still the one box of the first try: with a version in place the about box opens without an
    // error.
    EXPECT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(clienttest::u8(versionLine), clienttest::uiText("DLG_ABOUT", "DLG_ABOUT_VER") + "2.0.1.5");
    ASSERT_FALSE(painted.isNull());
    // The header band with its strip on top, the dark face, OK at the right end of the footer
    // along the bottom edge, the footer's face left of it: no plain black anywhere.
    EXPECT_GT(band, 0);
    EXPECT_TRUE(footerButtons);
    // Pixels count from 0, so the last column is width - 1 and the last row is height - 1.
    EXPECT_EQ(ok.right(), painted.width() - 1);
    EXPECT_EQ(ok.bottom(), painted.height() - 1);
    EXPECT_EQ(filler.left(), 0);
    EXPECT_EQ(filler.right(), ok.left() - 1);
    EXPECT_EQ(painted.pixelColor(2, band + 4), ui::qt::kDarkBackground);
    // A part of the window that nothing painted could come out plain black, so a single such pixel
    // fails the test.
    EXPECT_EQ(qttest::countColor(painted, painted.rect(), QColor(Qt::black)), 0);
}

TEST_F(MainWindow, ANewUserAddsATaskRunsItPreviewsItRestoresAndReadsItsLog) {
    writeFile(dir("mine/letter.txt"), "dear landlord");
    testenv::makeDirs(dir("backup"));
    auto dlg = makeWindow();
    qttest::showActive(*dlg);
    ASSERT_TRUE(shows(*dlg, IDC_WELCOME));

    // Add Task: the task dialog gets both folders dropped on it and is answered with OK.
    QTimer user;
    bool filled = false;
    // The click on Add Task returns only after the task dialog has been answered, so the timer
    // fills it in from inside that click.
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* task = openDialog<CFolderDlg>();
        if (!task || filled) return;
        // Set before the first event is sent, so a later tick cannot fill the dialog a second
        // time.
        filled = true;
        auto drop = [&](std::int32_t target, const std::string& path) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
            // The events go to the dialog and not to the folder field, so the dialog has to tell
            // from the point which of the two folders is meant.
            const QPointF at = task->item(target)->geometry().center();
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            // The enter event comes before the drop, as in a real drag.
            QApplication::sendEvent(task, &enter);
            QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(task, &event);
        };
        drop(task_dialog::IDC_FOLDER1, dir("mine"));
        drop(task_dialog::IDC_FOLDER2, dir("backup"));
        click(*task, task_dialog::IDC_OK);
    });
    user.start(10);
    click(*dlg, IDC_ADD_TASK);
    user.stop();
    ASSERT_TRUE(filled);
    // If no row was added, the last message box text is printed, as it may say why.
    ASSERT_EQ(dlg->rowList()->model().count(), 1) << (prompt.texts().empty() ? "" : prompt.texts().back());
    EXPECT_FALSE(shows(*dlg, IDC_WELCOME));
    EXPECT_EQ(dlg->rowList()->model().selected(), 0);
    // The row shows only the last part of the folder's path.
    EXPECT_EQ(dlg->row(0)->itemText(row::IDC_NAME1), u"mine");
    EXPECT_TRUE(dlg->isItemEnabled(IDC_START_STOP));

    // Start: the file arrives and the row shows the run.
    click(*dlg, IDC_START_STOP);
    ASSERT_TRUE(qttest::waitUntil([&] { return !dlg->controller().syncing() && copies > 0; }, kGuard));
    EXPECT_EQ(testenv::readText(dir("backup/letter.txt")), "dear landlord");
    EXPECT_EQ(dlg->row(0)->itemText(row::IDC_COUNT), u"1 item(s) completed");

    // Preview: the window lists the task's plan (nothing left to do) and closes.
    writeFile(dir("mine/second.txt"), "second letter");
    // Stays -1 if no preview window opens, which sets that case apart from an empty plan.
    int planned = -1;
    dlg->setDialogRunner([&](CKavoBaseDlg& d) {
        d.show();
        if (auto* preview = dynamic_cast<CPreviewDlg*>(&d)) {
            // The plan is made after the window has come up, so the counter is read only once the
            // model has reached the review state.
            qttest::waitUntil([&] { return preview->model().state() == PreviewDlgModel::State::Reviewing; }, kGuard);
            planned = preview->model().counter(PreviewDlgModel::SUM_TOTAL, PreviewDlgModel::SUM_COL_PLANNED);
        }
        d.close();
        return pw::IDCANCEL;
    });
    click(*dlg, IDC_PREVIEW);
    EXPECT_EQ(planned, 1);
    EXPECT_FALSE(testenv::exists(dir("backup/second.txt")));  // a preview changes nothing

    // Restore: the restore window opens for the selected task.
    std::uint32_t restoring = 0;
    dlg->dialogFactory().setRestoreDialogMaker([&](QWidget* parent) {
        class Looked : public CRestoreDialog {
        public:
            Looked(QWidget* p, std::uint32_t& no) : CRestoreDialog(p), no_(no) {}
            int doModal() override {
                show();
                no_ = taskNo_;
                close();
                return pw::IDCANCEL;
            }
            HRESULT setTaskInfo(const _DUVA_TASK_DATA& t, CSyncManager& e, std::uint32_t n) override {
                taskNo_ = n;
                // The base class still gets the task, so the window that doModal shows is filled
                // as usual.
                return CRestoreDialog::setTaskInfo(t, e, n);
            }

        private:
            // A reference to the test's own variable, so the number can be read after the window
            // is gone.
            std::uint32_t& no_;
            std::uint32_t taskNo_ = 0;
        };
        return std::unique_ptr<IRestoreDialog>(std::make_unique<Looked>(parent, restoring));
    });
    click(*dlg->row(0), row::IDC_RESTORE);
    // The restore window must get the number of the row whose button was clicked.
    EXPECT_EQ(restoring, dlg->controller().entries()[0].info.taskNo);

    // Log: the viewer shows the task's log of the run.
    std::u16string log;
    dlg->setDialogRunner([&](CKavoBaseDlg& d) {
        d.initDialog();
        // The text is taken from the model, so the viewer need not be shown.
        if (auto* viewer = dynamic_cast<CLogDlg*>(&d)) log = viewer->model().logText();
        return pw::IDOK;
    });
    click(*dlg->row(0), row::IDC_LOG);
    EXPECT_NE(log.find(u"letter.txt"), std::u16string::npos) << clienttest::u8(log);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(prompt.shown.empty()) << prompt.texts().front();
}
