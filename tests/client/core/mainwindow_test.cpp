// The main window's logic without windows: the real task store in a home of the test's own, a
// fake engine that records starts, stops and the pause event, message boxes answered by
// script, rows and child windows recorded by a fake view.
#include "ClientTestSupport.h"
#include "ScriptedDialogs.h"
#include "client/core/MainWindowController.h"
#include "client/core/MainWindowIds.h"
#include "client/core/ScheduledTask.h"
#include "client/core/TaskRow.h"
#include "client/core/UIManager.h"
#include "common/ProductNames.h"
#include "engine/interfaces/Interface.h"
#include "engine/taskstore/SyncTaskManager.h"
#include "ui/core/FakeDialogItems.h"
#include "ui/core/LayoutMetrics.h"
#include "ui/core/PowerEvents.h"

using namespace clienttest;
using namespace main_window;
namespace pw = platform::window;

namespace {

// The engine: what the window asked of it, with the close state at each call.
class FakeRun : public IRunControl {
public:
    // The list of controls is held by reference and read again at every call, so it has to outlive
    // this object; the fixture declares its items ahead of its run for that reason.
    explicit FakeRun(const FakeDialogItems& items) : items_(items) {}
    std::vector<std::string> calls;
    std::vector<std::vector<std::int32_t>> started;  // task numbers of each start
    HRESULT startResult = S_OK;
    bool paused = false;
    // Handed out as it stands by failedTasks(). Nothing here clears it, so a test sets it before
    // the run's end is reported and changes it between runs.
    std::vector<std::u16string> failed;

    // The call and its task numbers are recorded before startResult is returned, so a refused
    // start shows up in both lists just like an accepted one. The closeWhenDone value becomes part
    // of the text: "start0" for a click on the button, "start1" for a scheduled start.
    HRESULT startSync(const std::vector<_UI_TASK_ENTRY>& entries, std::int32_t closeWhenDone) override {
        std::vector<std::int32_t> numbers;
        for (const _UI_TASK_ENTRY& e : entries) numbers.push_back(e.info.taskNo);
        started.push_back(numbers);
        record("start" + std::to_string(closeWhenDone));
        return startResult;
    }
    HRESULT stopSync() override {
        record("stop");
        return S_OK;
    }
    void holdWorker() override {
        paused = true;
        record("hold");
    }
    void releaseWorker() override {
        paused = false;
        record("release");
    }
    std::vector<std::u16string> failedTasks() const override { return failed; }

private:
    // The mark is taken at the moment of the call, which lets a test tell whether closing was
    // blocked during it and not merely afterwards. A hold with closing blocked reads "hold[close
    // off]", one without reads "hold".
    void record(const std::string& call) { calls.push_back(call + (items_.closeBlocked() ? "[close off]" : "")); }
    const FakeDialogItems& items_;
};

// Keeps only what the tests read back, the last entry set and the name's colour. The icon and
// progress calls are accepted and dropped.
class FakeRow : public ITaskRow {
public:
    _UI_TASK_ENTRY entry;
    std::uint32_t color = 0;
    void setTaskEntry(const _UI_TASK_ENTRY& e) override { entry = e; }
    void updateIcons() override {}
    void setTaskNameColor(std::uint32_t rgb) override { color = rgb; }
    void invalidate() override {}
    void startTaskProgress() override {}
    void updateTaskProgress(std::int32_t, std::uint32_t) override {}
    void finishTaskProgress(std::int64_t, std::uint32_t) override {}
    pw::WindowHandle getWindowHandle() override { return {}; }
};

class FakeView : public IMainWindowView {
public:
    // The view owns the rows while the controller's entries point at them. Each row has its own
    // allocation, so those pointers stay good when the vector grows or another row is erased.
    std::vector<std::unique_ptr<FakeRow>> rows;
    std::int32_t selected = -1;
    bool rowButtons = true;
    std::vector<std::string> opened;  // child windows and the end, in order
    HRESULT aboutResult = S_OK;
    std::u16string title;

    void setTitle(const std::u16string& t) override { title = t; }
    // The entry passed in is ignored on purpose: a row's entry stays blank until setTaskEntry is
    // called, so a filled one shows that the controller sent it.
    ITaskRow* createRow(const _UI_TASK_ENTRY&) override {
        rows.push_back(std::make_unique<FakeRow>());
        return rows.back().get();
    }
    // Destroys the row and drops the selection, so a test that removes several tasks has to select
    // a row again before each removal. The index must be that of an existing row.
    void removeRow(std::int32_t index) override {
        rows.erase(rows.begin() + index);
        selected = -1;
    }
    void selectRow(std::int32_t index) override { selected = index; }
    std::int32_t selectedRow() const override { return selected; }
    void enableRowButtons(bool enable) override { rowButtons = enable; }
    void runPreview(std::vector<_UI_TASK_ENTRY>& entries) override {
        opened.push_back("preview:" + std::to_string(entries.size()));
    }
    void runLog(std::int32_t taskNo, const std::u16string& name) override {
        opened.push_back("log:" + std::to_string(taskNo) + ":" + u8(name));
    }
    HRESULT runAbout() override {
        opened.push_back("about");
        return aboutResult;
    }
    void launchHelp() override { opened.push_back("help"); }
    void quit() override { opened.push_back("quit"); }
};

class MainInterface : public CInterface {};

// Gives each test its own home, time zone, texts and fakes. Declaration order matters: the home
// and the environment come first, so that whatever is built later already sees them, and the
// controller comes last because it is built on the others. A test stores its tasks and sets the
// scheduled number before open(), since opening loads the tasks and may already start a run.
class MainWindowTest : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    testenv::ScopedEnv env{std::map<std::string, std::optional<std::string>>{{"TZ", "UTC"}}};
    EnglishUiFile texts;
    ScriptedFactory factory;
    ScriptedPrompt prompt;
    std::unique_ptr<CUIManager> ui;
    FakeDialogItems items;
    FakeView view;
    FakeRun run{items};
    MainInterface window;
    std::unique_ptr<MainWindowController> main;

    void SetUp() override {
        ::tzset();
        // The scheduled number lives outside the fixture and would carry over from one test to the
        // next. Zero means a window opened by a user; any other number makes open() attempt that
        // task's run at once.
        setScheduledTaskNumber(0);
        ui = std::make_unique<CUIManager>(factory);
    }
    void TearDown() override {
        // The controller was built on *ui, so it goes before the manager does.
        main.reset();
        ui.reset();
        setScheduledTaskNumber(0);
    }

    // Writes the task through a store of its own, which is gone when the function returns. A
    // controller opened later can therefore know the task only from its file. The folders carry
    // the number, so task 2 gets a2 and b2 and no two tasks share a pair. A failed ASSERT in here
    // leaves only this helper, not the calling test.
    void storeTask(std::uint32_t no, const std::string& name, bool enabled = true) {
        CSyncTaskManager store;
        ASSERT_EQ(store.initialize(), S_OK);
        _DUVA_TASK_DATA t;
        t.taskNo = no;
        t.taskName = u16(name);
        t.folder1 = u16(home.home() + "/a" + std::to_string(no));
        t.folder2 = u16(home.home() + "/b" + std::to_string(no));
        t.direction = SYNC_DIRECTION_BOTH;
        t.dataType = DATA_TYPE_FILE;
        t.transferType = TRANSFER_TYPE_LOCAL;
        t.enabled = enabled ? 1 : 0;
        t.modifyTime = 1700000000;
        // A task that has not run yet. The tests on stored results count on this value as the one
        // any real run time replaces.
        t.lastSyncTime = uiTimeNever();
        ASSERT_EQ(store.addTask(t), S_OK);
    }
    // Builds the controller on whatever the home holds now. Texts are loaded before initialize(),
    // which fills the rows and, with a scheduled number set, also starts the run or quits; by the
    // time open() returns, run.calls and view.opened may already have entries.
    void open() {
        main = std::make_unique<MainWindowController>(items, view, run, *ui, pw::WindowHandle{});
        ASSERT_EQ(main->loadUIStrings(), S_OK);
        main->initialize(&window);
    }
    // The task dialog answers OK with a new enabled file task named after the counter.
    void scriptNewTask() {
        factory.script.answer = pw::IDOK;
        // Starts from the proposal the window passed in, so its task number and name are kept, and
        // reports the next free number back through maxTaskNo: a proposal numbered 5 gives 6. The
        // script stays in place for later dialogs too, so a test that wants a cancel only has to
        // change the answer.
        factory.script.fill = [this](std::int32_t, const _UI_TASK_INFO& given, _UI_TASK_INFO& r, TaskEditDecisions& d) {
            r = given;
            r.enabled = 1;
            r.folder1 = u16(home.home() + "/new1");
            r.folder2 = u16(home.home() + "/new2");
            r.direction = SYNC_DIRECTION_BOTH;
            d.maxTaskNo = given.taskNo + 1;
        };
    }
    // Another client's run of a task, its result stored in the task file.
    static void storeRunResult(const std::u16string& name, std::int64_t time, std::uint32_t items) {
        CSyncTaskManager other;
        std::vector<_DUVA_TASK_DATA*> tasks;
        ASSERT_EQ(other.initialize(), S_OK);
        ASSERT_EQ(other.loadAllTasks(tasks), S_OK);
        ASSERT_NE(other.findTask(name), nullptr);
        // Works on a copy, so only the two result fields differ when the record is written back
        // and the rest of the task stays as it was stored.
        _DUVA_TASK_DATA task = *other.findTask(name);
        task.lastSyncTime = time;
        task.itemsCompleted = items;
        ASSERT_EQ(other.updateTask(name, task), S_OK);
    }
    // A task's record as its file holds it now.
    static _DUVA_TASK_DATA stored(const std::u16string& name) {
        // Opens a new store at each call, so the record comes from the file and not from anything
        // a controller holds in memory. The checks are EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        CSyncTaskManager store;
        _DUVA_TASK_DATA task;
        EXPECT_EQ(store.initialize(), S_OK);
        EXPECT_EQ(store.readTaskFile(name, task), S_OK);
        return task;
    }
    std::string startText() const { return u8(items.itemText(IDC_START_STOP)); }
    std::vector<std::string> boxes() const { return prompt.texts(); }
};

} // namespace

TEST_F(MainWindowTest, StatesSetTheButtonsAsTheirTableSays) {
    storeTask(1, "one");
    storeTask(2, "two", false);
    open();
    struct Case {
        std::int32_t state;
        bool syncing;
        bool add, help, preview, startStop;
    };
    // Each state after the idle one; the fields are the buttons' enabled states afterwards.
    const Case cases[] = {
        {STATE_IDLE, false, true, true, true, true},
        {STATE_SYNCING, true, false, true, false, true},
        {STATE_FINISHED, false, true, true, true, true},
        {STATE_SCHEDULED, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Every case starts from idle with Help switched on by hand, so a Help button found off
        // afterwards was turned off by the state under test. Only the scheduled state does that.
        main->setState(STATE_IDLE);
        items.enableItem(IDC_HELP, true);
        main->setState(c.state);
        EXPECT_EQ(items.isItemEnabled(IDC_ADD_TASK), c.add);
        EXPECT_EQ(items.isItemEnabled(IDC_HELP), c.help);
        EXPECT_EQ(items.isItemEnabled(IDC_PREVIEW), c.preview);
        EXPECT_EQ(items.isItemEnabled(IDC_START_STOP), c.startStop);
    }
    // Closing: Start/Stop stays only while it offers Start.
    main->setState(STATE_CLOSING);
    EXPECT_TRUE(items.isItemEnabled(IDC_START_STOP));
    // Starting a run turns the button into Stop, so the same closing state that left it enabled
    // two lines above now disables it.
    main->onStartStop();
    main->setState(STATE_CLOSING);
    EXPECT_FALSE(items.isItemEnabled(IDC_START_STOP));
    // Finished: the rows' buttons come back.
    view.rowButtons = false;
    main->onRunFinished(1);
    EXPECT_TRUE(view.rowButtons);
}

TEST_F(MainWindowTest, NoEnabledTaskLeavesStartAndPreviewOffAndTickingOneTurnsThemOn) {
    storeTask(1, "one", false);
    open();
    EXPECT_FALSE(items.isItemEnabled(IDC_START_STOP));
    EXPECT_FALSE(items.isItemEnabled(IDC_PREVIEW));
    ASSERT_EQ(view.rows.size(), 1u);
    // Grey, 200 in each channel, marks the name of a disabled task; an enabled one is drawn in
    // white, 0xFFFFFF.
    EXPECT_EQ(view.rows[0]->color, 0xC8C8C8u);
    // The request names its task and carries the new flag. With this one enabled task in the list,
    // both Start and Preview become available at once.
    EXPECT_EQ(main->onItemEnable(_UI_ITEM_ENABLE{u"one", 1}), S_OK);
    EXPECT_TRUE(items.isItemEnabled(IDC_START_STOP));
    EXPECT_TRUE(items.isItemEnabled(IDC_PREVIEW));
    // Stored: a window opened afterwards sees it enabled.
    CSyncTaskManager store;
    ASSERT_EQ(store.initialize(), S_OK);
    std::vector<_DUVA_TASK_DATA*> tasks;
    ASSERT_EQ(store.loadAllTasks(tasks), S_OK);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->enabled, 1u);
    EXPECT_EQ(main->onItemEnable(_UI_ITEM_ENABLE{u"ONE", 0}), E_FAIL);  // names compare exactly
}

TEST_F(MainWindowTest, AnEmptyListShowsTheWelcomeAndAnAddedTaskGetsARowSelectedAndHidesIt) {
    open();
    EXPECT_TRUE(items.isItemVisible(IDC_WELCOME));
    EXPECT_EQ(u8(items.itemText(IDC_WELCOME)), uiText("DLG_MAIN", "DLG_MAIN_WELCOME"));
    EXPECT_EQ(u8(view.title), uiText("DLG_MAIN", "DLG_MAIN_NAME"));
    EXPECT_FALSE(items.isItemEnabled(IDC_START_STOP));

    scriptNewTask();
    main->onAddTask();
    ASSERT_EQ(main->entries().size(), 1u);
    ASSERT_EQ(view.rows.size(), 1u);
    // The entry must point at the very row the view made, because later updates for the task
    // travel through that pointer.
    EXPECT_EQ(main->entries()[0].row, view.rows[0].get());
    EXPECT_EQ(view.rows[0]->entry.info.taskName, main->entries()[0].info.taskName);
    EXPECT_EQ(view.rows[0]->color, 0xFFFFFFu);
    EXPECT_EQ(view.selected, 0);
    EXPECT_FALSE(items.isItemVisible(IDC_WELCOME));
    EXPECT_TRUE(items.isItemEnabled(IDC_START_STOP));
    EXPECT_TRUE(items.isItemEnabled(IDC_PREVIEW));
    // The name list the dialog checked against held every name in use.
    ASSERT_EQ(factory.script.namesInUse.size(), 1u);
    // One list is recorded for each dialog opened, and this one is empty because there was no task
    // yet when the dialog came up.
    EXPECT_TRUE(factory.script.namesInUse[0].empty());

    // A cancelled dialog changes nothing.
    factory.script.answer = pw::IDCANCEL;
    main->onAddTask();
    EXPECT_EQ(main->entries().size(), 1u);
    EXPECT_EQ(view.rows.size(), 1u);
}

// The limit of twenty is on adding and not on loading: all 23 stored tasks get a row, but Add Task
// stays off until the list has dropped below twenty.
TEST_F(MainWindowTest, TwentyTasksStopAddTaskAlsoWhenMoreWereLoadedAndARemovalBelowTwentyEnablesIt) {
    for (std::uint32_t n = 1; n <= 23; ++n) storeTask(n, "task" + std::to_string(n));
    open();
    EXPECT_EQ(view.rows.size(), 23u);
    // After loading, the last row is selected: 23 rows give index 22.
    EXPECT_EQ(view.selected, 22);
    EXPECT_FALSE(items.isItemEnabled(IDC_ADD_TASK));
    scriptNewTask();
    items.enableItem(IDC_ADD_TASK, true);  // even when the button is pressed somehow
    main->onAddTask();
    // No dialog was opened at all, so the limit is checked inside onAddTask() and does not rest on
    // the disabled button alone.
    EXPECT_TRUE(factory.script.modes.empty());
    EXPECT_EQ(main->entries().size(), 23u);

    // A cancelled removal leaves it off at 23, and so does an idle state.
    prompt.answers = {pw::IDCANCEL};
    EXPECT_EQ(main->onItemRemove(), S_OK);
    EXPECT_FALSE(items.isItemEnabled(IDC_ADD_TASK));
    main->setState(STATE_IDLE);
    EXPECT_FALSE(items.isItemEnabled(IDC_ADD_TASK));

    // Down to 20: still off; at 19 on.
    for (int i = 0; i < 3; ++i) {
        // The view lost its selection with the last removal, and without one the request is
        // refused. No answer is scripted any more, and the confirmation then counts as agreed.
        // Three rounds take the list from 23 to 20.
        view.selected = 0;
        ASSERT_EQ(main->onItemRemove(), S_OK);
    }
    EXPECT_EQ(main->entries().size(), 20u);
    EXPECT_FALSE(items.isItemEnabled(IDC_ADD_TASK));
    view.selected = 0;
    ASSERT_EQ(main->onItemRemove(), S_OK);
    EXPECT_EQ(main->entries().size(), 19u);
    EXPECT_EQ(view.rows.size(), 19u);
    EXPECT_TRUE(items.isItemEnabled(IDC_ADD_TASK));
    // Adding at 19 is allowed and brings the list to 20, which switches the button off again: the
    // same boundary, now reached from below.
    main->onAddTask();
    EXPECT_EQ(main->entries().size(), 20u);
    EXPECT_FALSE(items.isItemEnabled(IDC_ADD_TASK));
}

TEST_F(MainWindowTest, StartShowsStopAndARefusedStartStaysIdleWithTheErrorShown) {
    storeTask(1, "one");
    storeTask(2, "two", false);
    open();
    // ERROR_BUSY is 170, or 0xAA. Wrapped as an HRESULT with the Win32 facility it becomes
    // 0x800700AA, the number expected in the box below.
    run.startResult = hresultFromWin32(win32::ERROR_BUSY);
    main->onStartStop();
    // startMode() is true while the button offers Start. A refused start has to undo everything
    // the attempt changed: the mode, the button's text, Add Task and the rows' buttons.
    EXPECT_TRUE(main->startMode());
    EXPECT_FALSE(main->syncing());
    EXPECT_EQ(startText(), uiText("DLG_MAIN", "DLG_MAIN_BUTTON5"));
    EXPECT_TRUE(items.isItemEnabled(IDC_ADD_TASK));
    EXPECT_TRUE(view.rowButtons);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Unexpected Error! Error Code = 0x800700AA"}));
    // The next click starts again; it is no Stop of an idle engine.
    run.startResult = S_OK;
    main->onStartStop();
    // Two starts and no stop between them. Had the refused start left the window in its running
    // mode, the second click would have asked the stop question instead.
    EXPECT_EQ(run.calls, (std::vector<std::string>{"start0", "start0"}));
    EXPECT_EQ(run.started.back(), (std::vector<std::int32_t>{1, 2}));  // the engine skips the disabled one
    EXPECT_EQ(startText(), uiText("DLG_MAIN", "DLG_MAIN_BUTTON6"));
    EXPECT_FALSE(main->startMode());
    EXPECT_FALSE(items.isItemEnabled(IDC_ADD_TASK));
    EXPECT_FALSE(items.isItemEnabled(IDC_PREVIEW));
    EXPECT_FALSE(view.rowButtons);
}

TEST_F(MainWindowTest, StopHoldsTheWorkerWhileItAsksWithCloseOffThenLetsItGoOrStopsIt) {
    storeTask(1, "one");
    open();
    main->onStartStop();
    // Drops the recorded start, so that the lists compared below hold only what the stop question
    // caused.
    run.calls.clear();
    prompt.answers = {pw::IDCANCEL, pw::IDOK};
    main->onStartStop();  // Cancel: the run goes on
    // The worker is held before the question appears and released once it is answered, with
    // closing blocked for the whole time. Cancel leads to no further call, so the run simply
    // continues.
    EXPECT_EQ(run.calls, (std::vector<std::string>{"hold[close off]", "release[close off]"}));
    EXPECT_FALSE(items.closeBlocked());
    EXPECT_TRUE(main->syncing());
    run.calls.clear();
    main->onStartStop();  // OK: set, then stop
    // The order matters to the check: the worker is released first and stopped second, and closing
    // is still blocked at the stop. It is allowed again only when onStartStop() is done.
    EXPECT_EQ(run.calls, (std::vector<std::string>{"hold[close off]", "release[close off]", "stop[close off]"}));
    EXPECT_FALSE(items.closeBlocked());
    EXPECT_EQ(boxes(), std::vector<std::string>(2, uiText("DLG_MAIN", "DLG_MAIN_MSG_STOPSYNCCONFIRM")));
    // The mask strips the icon bits, leaving only which buttons the box has.
    EXPECT_EQ(prompt.shown[0].type & pw::MB_TYPEMASK, pw::MB_OKCANCEL);
    // The button keeps Stop until the run's end message.
    EXPECT_EQ(startText(), uiText("DLG_MAIN", "DLG_MAIN_BUTTON6"));
    // Zero reports a run that did not end well. Only this message, not the click on Stop, turns
    // the button back to Start.
    main->onRunFinished(0);
    EXPECT_EQ(startText(), uiText("DLG_MAIN", "DLG_MAIN_BUTTON5"));
    EXPECT_EQ(boxes().back(), uiText("DLG_MAIN", "DLG_MAIN_SYNC_FAILED"));
}

TEST_F(MainWindowTest, CancelDuringARunAsksAndOkStopsAndEndsWhileCancelLetsTheRunGoOn) {
    storeTask(1, "one");
    open();
    main->onStartStop();
    run.calls.clear();
    prompt.answers = {pw::IDCANCEL};
    main->onCancel();
    // Cancel during a run goes through the same hold, question and release as the Stop button.
    EXPECT_EQ(run.calls, (std::vector<std::string>{"hold[close off]", "release[close off]"}));
    EXPECT_TRUE(view.opened.empty());
    EXPECT_TRUE(main->syncing());
    EXPECT_FALSE(run.paused);

    run.calls.clear();
    prompt.answers = {pw::IDOK};
    main->onCancel();
    EXPECT_EQ(run.calls, (std::vector<std::string>{"hold[close off]", "release[close off]", "stop[close off]"}));
    EXPECT_FALSE(items.isItemEnabled(IDC_START_STOP));  // closing, and it offered Stop
    // The window ends within onCancel() itself; it does not wait for the run to report its end,
    // which this test never sends.
    EXPECT_EQ(view.opened, (std::vector<std::string>{"quit"}));
}

TEST_F(MainWindowTest, CancelWhileIdleEndsAtOnceWithoutAQuestion) {
    open();
    main->onCancel();
    EXPECT_TRUE(prompt.shown.empty());
    // With no run there is no worker to hold, so the engine hears nothing.
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(view.opened, (std::vector<std::string>{"quit"}));
}

TEST_F(MainWindowTest, ARunThatLoggedErrorsEndsWithTheFailedTextAndACleanOneWithout) {
    storeTask(1, "one");
    open();
    main->onStartStop();
    // One reports a clean run and zero a run with errors. Both return the window to idle; only
    // zero brings up a box.
    main->onRunFinished(1);
    EXPECT_TRUE(prompt.shown.empty());
    EXPECT_FALSE(main->syncing());
    EXPECT_TRUE(items.isItemEnabled(IDC_ADD_TASK));
    main->onStartStop();
    main->onRunFinished(0);
    ASSERT_EQ(boxes(), (std::vector<std::string>{uiText("DLG_MAIN", "DLG_MAIN_SYNC_FAILED")}));
    EXPECT_EQ(u8(prompt.shown[0].caption), uiText("DLG_MAIN", "DLG_MAIN_NAME"));
}

// Walks through the window's boxes in one sitting and compares them at the end as a single list,
// so a box that is missing, doubled or out of order fails the test as surely as a wrong icon does.
TEST_F(MainWindowTest, EveryBoxCarriesTheIconOfItsKindAndTheFailedRunNamesItsTasks) {
    storeTask(1, "Documents");
    storeTask(2, "Holiday photos");
    open();
    main->onStartStop();
    prompt.answers = {pw::IDCANCEL};
    main->onStartStop();  // the stop question, answered Cancel
    // The window asks for the failed names when the run ends, so they have to be in place before
    // onRunFinished(). One name stands alone above the text, several are joined by a comma and a
    // space.
    run.failed = {u"Holiday photos"};
    main->onRunFinished(0);
    main->onStartStop();
    // Suspend and resume during the second run leave a reason behind. It is shown at the run's
    // end, ahead of the failure, which is why the end below produces two boxes.
    main->onPowerBroadcast(PBT_APMSUSPEND);
    main->onPowerBroadcast(PBT_APMRESUMEAUTOMATIC);
    run.failed = {u"Documents", u"Holiday photos"};
    main->onRunFinished(0);
    view.selected = -1;
    // Asking to edit with no row selected yields the "no selected task" box, although the number
    // given belongs to an existing task.
    main->onItemEdit(1);
    view.selected = 0;
    prompt.answers = {pw::IDCANCEL};
    main->onItemRemove();
    view.aboutResult = E_FAIL;
    main->onAbout();

    const std::string failed = uiText("DLG_MAIN", "DLG_MAIN_SYNC_FAILED");
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        {uiText("DLG_MAIN", "DLG_MAIN_MSG_STOPSYNCCONFIRM"), pw::MB_OKCANCEL | pw::MB_ICONQUESTION},
        {"Holiday photos\n\n" + failed, pw::MB_OK | pw::MB_ICONERROR},
        {uiText("DLG_MAIN", "DLG_MAIN_STOP_DESC"), pw::MB_OK | pw::MB_ICONEXCLAMATION},
        {"Documents, Holiday photos\n\n" + failed, pw::MB_OK | pw::MB_ICONERROR},
        {uiText("DLG_MAIN", "DLG_MAIN_MSG_NOSELTASK"), pw::MB_OK | pw::MB_ICONINFORMATION},
        {uiText("DLG_MAIN", "DLG_MAIN_MSG_REMOVECONFIRM"), pw::MB_OKCANCEL | pw::MB_ICONQUESTION},
        {"Unexpected Error! Error Code = 0x80004005", pw::MB_OK | pw::MB_ICONERROR},
    };
    std::vector<std::pair<std::string, std::uint32_t>> shown;
    // Text and type are compared in full, buttons and icon together, which is why the expected
    // values combine both flags.
    for (const auto& box : prompt.shown) shown.emplace_back(u8(box.text), box.type);
    EXPECT_EQ(shown, expected);
    for (const auto& box : prompt.shown) EXPECT_EQ(u8(box.caption), uiText("DLG_MAIN", "DLG_MAIN_NAME"));
}

TEST_F(MainWindowTest, SuspendHoldsTheWorkerAndResumeStopsTheRunWhoseEndSaysWhy) {
    storeTask(1, "one");
    open();
    main->onPowerBroadcast(PBT_APMSUSPEND);  // idle: only the event
    main->onPowerBroadcast(PBT_APMRESUMEAUTOMATIC);
    // The suspend holds the worker even when nothing runs, but the resume adds no call: without a
    // run there is nothing to stop.
    EXPECT_EQ(run.calls, (std::vector<std::string>{"hold"}));
    main->onStartStop();
    run.calls.clear();
    main->onPowerBroadcast(PBT_APMSUSPEND);
    EXPECT_TRUE(run.paused);
    // Resuming is reported by more than one event. This one must have the same effect as the
    // automatic resume used while idle.
    main->onPowerBroadcast(PBT_APMRESUMECRITICAL);
    // The resume stops the run straight away, with no question and no release before it, unlike
    // the Stop button. No box appears yet either; the reason is kept until the run reports its
    // end.
    EXPECT_EQ(run.calls, (std::vector<std::string>{"hold", "stop[close off]"}));
    EXPECT_FALSE(items.closeBlocked());
    EXPECT_TRUE(prompt.shown.empty());
    main->onRunFinished(0);
    EXPECT_EQ(boxes(), (std::vector<std::string>{uiText("DLG_MAIN", "DLG_MAIN_STOP_DESC"),
                                                 uiText("DLG_MAIN", "DLG_MAIN_SYNC_FAILED")}));
    // Told once: the next run's end says nothing of it.
    main->onStartStop();
    main->onRunFinished(1);
    EXPECT_EQ(boxes().size(), 2u);
    main->onPowerBroadcast(10);  // another event: nothing
    EXPECT_EQ(run.calls.back(), "start0");
}

TEST_F(MainWindowTest, TheEndOfTheSessionStopsARunAndLetsTheSessionEnd) {
    storeTask(1, "one");
    open();
    EXPECT_TRUE(main->onQueryEndSession());
    EXPECT_TRUE(run.calls.empty());
    main->onStartStop();
    EXPECT_TRUE(main->onQueryEndSession());
    // Ending the session takes a shorter way than Cancel: no hold, no question and closing not
    // blocked, since a box waiting for an answer would keep the session from ending.
    EXPECT_EQ(run.calls, (std::vector<std::string>{"start0", "stop"}));
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(MainWindowTest, AScheduledStartThatCannotRunItsTaskEndsWithoutARunOrAQuestion) {
    struct Case {
        const char* what;
        std::int32_t number;
        bool storeAny;
    };
    for (const Case& c : {Case{"unknown number", 7, true}, Case{"disabled task", 2, true}, Case{"empty list", 1, false}}) {
        SCOPED_TRACE(c.what);
        // A fresh home for each case, so the tasks of one do not reach the next. The manager is
        // rebuilt after it in order to work on that home, and the view is replaced so that its
        // list holds this case's events only.
        testenv::ScopedHome own;
        ui = std::make_unique<CUIManager>(factory);
        view = FakeView{};
        run.calls.clear();
        prompt.shown.clear();
        if (c.storeAny) {
            storeTask(1, "one");
            storeTask(2, "two", false);
        }
        // Has to be set before open(), because the scheduled start happens while the controller
        // initializes.
        setScheduledTaskNumber(c.number);
        open();
        EXPECT_TRUE(run.calls.empty());
        EXPECT_TRUE(prompt.shown.empty());
        EXPECT_EQ(view.opened, (std::vector<std::string>{"quit"}));
        // The next round replaces the manager and the view this controller was built on, so it has
        // to be gone before then.
        main.reset();
    }
}

TEST_F(MainWindowTest, AScheduledStartRunsExactlyItsTaskToCloseWhenDoneAndEndsQuietly) {
    storeTask(1, "one");
    storeTask(2, "two");
    storeTask(3, "three");
    setScheduledTaskNumber(2);
    open();
    EXPECT_EQ(run.calls, (std::vector<std::string>{"start1"}));
    // Only the scheduled task is handed to the engine, where a click on Start passes the whole
    // list, disabled tasks included.
    EXPECT_EQ(run.started[0], (std::vector<std::int32_t>{2}));
    EXPECT_FALSE(items.isItemEnabled(IDC_ADD_TASK));
    EXPECT_FALSE(items.isItemEnabled(IDC_HELP));
    EXPECT_FALSE(items.isItemEnabled(IDC_PREVIEW));
    EXPECT_FALSE(view.rowButtons);
    EXPECT_EQ(startText(), uiText("DLG_MAIN", "DLG_MAIN_BUTTON6"));
    // A run with errors ends without a box nobody would answer; the engine's close follows.
    main->onRunFinished(0);
    // Acts as the close that follows a finished scheduled run. The run has already been marked as
    // ended, so no stop question comes up.
    main->onCancel();
    EXPECT_TRUE(prompt.shown.empty());
    EXPECT_EQ(view.opened, (std::vector<std::string>{"quit"}));
}

TEST_F(MainWindowTest, ARefusedScheduledStartClearsTheRunAndClosesWithoutTheStopQuestion) {
    storeTask(4, "four");
    setScheduledTaskNumber(4);
    run.startResult = E_FAIL;
    open();
    EXPECT_EQ(run.calls, (std::vector<std::string>{"start1"}));
    // The refused start has to clear the running mark before the window closes, or closing would
    // ask whether to stop a run that does not exist. The error itself is not shown either, unlike
    // after a click on Start.
    EXPECT_FALSE(main->syncing());
    EXPECT_TRUE(prompt.shown.empty());
    EXPECT_EQ(view.opened, (std::vector<std::string>{"quit"}));
}

TEST_F(MainWindowTest, RowRequestsAreRefusedWhileSyncingAndNeedASelectedRow) {
    storeTask(1, "one");
    storeTask(2, "two");
    open();
    factory.script.answer = pw::IDCANCEL;

    view.selected = -1;
    EXPECT_EQ(main->onItemEdit(1), E_FAIL);
    EXPECT_EQ(main->onItemRestore(1), E_FAIL);
    EXPECT_EQ(main->onItemRemove(), E_FAIL);
    // Three requests were refused but only two boxes appeared, so one of them fails without
    // telling the user.
    EXPECT_EQ(boxes(), std::vector<std::string>(2, uiText("DLG_MAIN", "DLG_MAIN_MSG_NOSELTASK")));
    EXPECT_TRUE(factory.script.modes.empty());

    view.selected = 0;
    // The selected row is that of task 1, yet task 2 is edited. A selection is required, but the
    // number passed in decides which task it is, as the list of names in use confirms.
    EXPECT_EQ(main->onItemEdit(2), S_OK);
    EXPECT_EQ(factory.script.modes, (std::vector<std::int32_t>{2}));
    // The dialog checked against every name but the edited one.
    EXPECT_EQ(factory.script.namesInUse.back(), (std::vector<std::u16string>{u"one"}));
    EXPECT_EQ(main->onItemEdit(99), S_OK);  // no such task: nothing
    EXPECT_EQ(factory.script.modes.size(), 1u);

    main->onStartStop();
    prompt.shown.clear();
    // During a run the requests fail without a box and without opening a dialog, even though a row
    // is selected.
    EXPECT_EQ(main->onItemEdit(2), E_FAIL);
    EXPECT_EQ(main->onItemRemove(), E_FAIL);
    EXPECT_TRUE(prompt.shown.empty());
    EXPECT_EQ(factory.script.modes.size(), 1u);
    EXPECT_EQ(main->entries().size(), 2u);
}

TEST_F(MainWindowTest, RemoveAsksThenRemovesTheSelectedTaskAndItsRow) {
    storeTask(1, "one");
    storeTask(2, "two");
    open();
    view.selected = 0;
    prompt.answers = {pw::IDOK};
    ASSERT_EQ(main->onItemRemove(), S_OK);
    EXPECT_EQ(boxes(), (std::vector<std::string>{uiText("DLG_MAIN", "DLG_MAIN_MSG_REMOVECONFIRM")}));
    ASSERT_EQ(main->entries().size(), 1u);
    EXPECT_EQ(main->entries()[0].info.taskName, u"two");
    EXPECT_EQ(view.rows.size(), 1u);
    // Removing the task also deletes its file, which is named after the task, so the task does not
    // return at the next start.
    EXPECT_FALSE(testenv::exists(home.dataHome() + "/BRIMVALE/Duvanel/2.0/Tasks/one.tsk"));
    EXPECT_FALSE(items.isItemVisible(IDC_WELCOME));
    view.selected = 0;
    // The last task goes the same way. With the list empty the welcome text returns and Start is
    // switched off.
    ASSERT_EQ(main->onItemRemove(), S_OK);
    EXPECT_TRUE(main->entries().empty());
    EXPECT_TRUE(items.isItemVisible(IDC_WELCOME));
    EXPECT_FALSE(items.isItemEnabled(IDC_START_STOP));
}

TEST_F(MainWindowTest, AFinishedTasksResultIsStoredInItsTaskFile) {
    storeTask(1, "one");
    open();
    EXPECT_EQ(main->onItemSyncResult(_UI_ITEM_RESULT{u"one", 1710000000, 5}), S_OK);
    CSyncTaskManager store;
    ASSERT_EQ(store.initialize(), S_OK);
    std::vector<_DUVA_TASK_DATA*> tasks;
    ASSERT_EQ(store.loadAllTasks(tasks), S_OK);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->lastSyncTime, 1710000000);
    EXPECT_EQ(tasks[0]->itemsCompleted, 5u);
    // Results are matched by the task's name. An unknown one is refused and does not create a
    // task.
    EXPECT_EQ(main->onItemSyncResult(_UI_ITEM_RESULT{u"gone", 1, 1}), E_FAIL);
}

TEST_F(MainWindowTest, AScheduledClientTellsTheInteractiveOneOnceTheResultIsStored) {
    storeTask(1, "one");
    storeTask(2, "two");
    // What the task file held when the notice came.
    std::atomic<std::int64_t> storedWhenTold{0};
    // Listens under the window class and message a running client would use, and reads the task's
    // file at the moment of the notice. A notice sent before the result was written would find the
    // old time there.
    ClassReceiver interactive(product::kClientWindowClass, product::kRunResultsMessage,
                              [&] { storedWhenTold = stored(u"two").lastSyncTime; });
    // An interactive client's own run tells nobody.
    open();
    ASSERT_EQ(main->onItemSyncResult(_UI_ITEM_RESULT{u"one", 1710000000, 5}), S_OK);
    EXPECT_EQ(interactive.count(), 0);
    // The first controller goes before the second is opened with a scheduled number, so each plays
    // its own kind of client.
    main.reset();

    setScheduledTaskNumber(2);
    open();
    ASSERT_EQ(main->onItemSyncResult(_UI_ITEM_RESULT{u"two", 1710000600, 3}), S_OK);
    // Handled before the call returned, with the result already in the file.
    EXPECT_EQ(interactive.count(), 1);
    EXPECT_EQ(storedWhenTold.load(), 1710000600);
}

TEST_F(MainWindowTest, ResultsAScheduledRunStoredShowInTheirRowsAndAreNotWrittenOver) {
    storeTask(1, "one");
    storeTask(2, "two");
    storeTask(3, "three");
    open();
    ASSERT_EQ(main->onItemSyncResult(_UI_ITEM_RESULT{u"three", 1710000000, 9}), S_OK);
    // The scheduled client's run of task two; task three's file meanwhile holds an older run
    // than the window knows.
    storeRunResult(u"two", 1710000600, 4);
    storeRunResult(u"three", 1700000500, 1);

    // For each task the later run wins. Task two goes from never to 1710000600, while task three
    // keeps 1710000000 because its file holds only 1700000500.
    main->onRunResultsStored();
    const auto& entries = main->entries();
    EXPECT_EQ(entries[1].lastSyncTime, 1710000600);
    EXPECT_EQ(entries[1].itemsCompleted, 4);
    EXPECT_EQ(view.rows[1]->entry.lastSyncTime, 1710000600);
    EXPECT_EQ(view.rows[1]->entry.itemsCompleted, 4);
    EXPECT_EQ(entries[0].lastSyncTime, uiTimeNever()) << "never ran anywhere";
    EXPECT_EQ(view.rows[0]->entry.lastSyncTime, uiTimeNever());
    EXPECT_EQ(entries[2].lastSyncTime, 1710000000) << "the later run stays";
    EXPECT_EQ(entries[2].itemsCompleted, 9);

    // A change the window stores later keeps the scheduled run's result.
    ASSERT_EQ(main->onItemEnable(_UI_ITEM_ENABLE{u"two", 0}), S_OK);
    const _DUVA_TASK_DATA after = stored(u"two");
    EXPECT_EQ(after.enabled, 0);
    EXPECT_EQ(after.lastSyncTime, 1710000600);
    EXPECT_EQ(after.itemsCompleted, 4u);
}

TEST_F(MainWindowTest, PreviewRestoreLogAboutAndHelpOpenTheirWindows) {
    storeTask(1, "one");
    storeTask(2, "two");
    open();
    main->onPreview();
    main->onItemLog(2);
    main->onHelp();
    main->onAbout();
    // Preview is given both tasks, hence the 2 after its name. The log request carries only a
    // number, for which the window has to find the task's name itself.
    EXPECT_EQ(view.opened, (std::vector<std::string>{"preview:2", "log:2:two", "help", "about"}));
    EXPECT_TRUE(prompt.shown.empty());
    view.aboutResult = E_FAIL;
    main->onAbout();
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Unexpected Error! Error Code = 0x80004005"}));

    // Row 1 belongs to task 2, while the restore is asked for task 1: as with editing, the number
    // decides and the selection only has to exist.
    view.selected = 1;
    EXPECT_EQ(main->onItemRestore(1), S_OK);
    EXPECT_EQ(factory.restore.runs, 1);
    EXPECT_EQ(factory.restore.taskNo, 1u);
    EXPECT_EQ(factory.restore.task.taskName, u"one");
    // Compared by address: the restore dialog has to work on the UI manager's own store and not on
    // a second one with its own view of the tasks.
    EXPECT_EQ(factory.restore.manager, &ui->syncManager());
}
