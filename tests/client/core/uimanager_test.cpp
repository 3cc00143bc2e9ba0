// The UI manager without windows: the real task store, schedule file and restore points in a
// home of the test's own, the task dialog played by a script, and the scheduler's window by a
// test receiver.
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>

#include "ClientTestSupport.h"
#include "ScriptedDialogs.h"
#include "client/core/IDialogFactory.h"
#include "client/core/IRestoreDialog.h"
#include "client/core/ITaskDialog.h"
#include "client/core/ScheduledTask.h"
#include "client/core/TaskNameList.h"
#include "client/core/TaskRow.h"
#include "client/core/UIManager.h"
#include "engine/interfaces/Interface.h"
#include "engine/schedule/SchedulerProfile.h"
#include "engine/syncmgr/RunValues.h"
#include "engine/taskstore/SyncTaskManager.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Format.h"
#include "ui/core/LayoutMetrics.h"

using namespace clienttest;
namespace pw = platform::window;

// New task files cannot be made in the folder named here, as in a read-only folder for a user
// who is not root (tests run as root, where permission bits stop nothing).
namespace {
// The folder is given without a trailing slash, as the check in open adds one. Empty turns the
// refusal off.
std::string g_refuseTaskFilesIn;
}

// Takes the place of the C library's open for the code linked into this test program. Calls are
// passed on to the real one unless they could create a task file in the refused folder.
extern "C" int open(const char* path, int flags, ...) {
    using Open = int (*)(const char*, int, ...);
    // RTLD_NEXT finds the next definition after this one, the real open; a plain call by name
    // would come back here for ever. Being static, the lookup runs once.
    static Open real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
    mode_t mode = 0;
    // A caller passes the third argument only when a file may be created, so it must not be read
    // without this flag.
    if (flags & O_CREAT) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
        const std::string p = path;
        // Needs both the folder prefix and ".tsk" somewhere in the path, so a temporary name such
        // as "Docs.tsk.tmp" is refused too. Scheduler.ini in the same folder can still be written,
        // and existing task files can still be read.
        if (!g_refuseTaskFilesIn.empty() && p.rfind(g_refuseTaskFilesIn + "/", 0) == 0 &&
            p.find(".tsk") != std::string::npos) {
            errno = EACCES;
            return -1;
        }
    }
    return real(path, flags, mode);
}

namespace {

// Records the order in which the manager updates a row, and the last entry it was given. The
// progress calls are left empty because no test here looks at them.
class TestRow : public ITaskRow {
public:
    std::vector<std::string> calls;
    _UI_TASK_ENTRY entry;
    void setTaskEntry(const _UI_TASK_ENTRY& e) override {
        entry = e;
        calls.push_back("entry");
    }
    void updateIcons() override { calls.push_back("icons"); }
    // Whatever is not pure white is noted as "grey", so the exact shade is not checked through
    // this row.
    void setTaskNameColor(std::uint32_t rgb) override { calls.push_back(rgb == 0xFFFFFF ? "white" : "grey"); }
    void invalidate() override { calls.push_back("invalidate"); }
    void startTaskProgress() override {}
    void updateTaskProgress(std::int32_t, std::uint32_t) override {}
    void finishTaskProgress(std::int64_t, std::uint32_t) override {}
    // A fixed handle that the conversion test can recognise in the task's rowWindow.
    platform::window::WindowHandle getWindowHandle() override { return platform::window::WindowHandle{7}; }
};

class MainWindow : public CInterface {};

constexpr std::int64_t kNow = 1709460000;  // 2024-03-03 10:00:00 UTC

// Runs a real manager on a home folder of its own. The home and the time zone are set up before
// the manager exists and outlive it, since members are destroyed in reverse order; the same holds
// for the factory it was given.
class UIManagerTest : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    testenv::ScopedEnv env{std::map<std::string, std::optional<std::string>>{{"TZ", "UTC"}}};
    ScriptedFactory factory;
    clienttest::ScriptedPrompt prompt;
    std::unique_ptr<CUIManager> ui;
    // The UI manager's clock.
    std::int64_t clock = kNow;

    // The time zone is changed in the environment only, so tzset makes the C library take it up.
    // The task store is initialised directly here, without starting the engine; tests that expect
    // the engine's E_POINTER rely on that.
    void SetUp() override {
        ::tzset();
        UIManagerSeams seams;
        // Reads the member on each call, so a test can move the time on after the manager is
        // built.
        seams.now = [this] { return clock; };
        ui = std::make_unique<CUIManager>(factory, std::move(seams));
        ASSERT_EQ(ui->taskStore().initialize(), S_OK);
    }
    // The variable outlives the fixture, so a leftover folder name would carry over into the next
    // test.
    void TearDown() override { g_refuseTaskFilesIn.clear(); }

    std::string tasksDir() const { return home.dataHome() + "/BRIMVALE/Duvanel/2.0/Tasks"; }
    std::string taskFile(const std::string& name) const { return tasksDir() + "/" + name + ".tsk"; }
    // Gives the two kinds of absence different markers: "<no file>" means nothing was ever
    // written, "<missing>" that the file is there without this key. Tests of refused adds rely on
    // the first, the removal test on the second.
    std::string schedule(const std::string& section, const char* key) const {
        const std::string file = tasksDir() + "/Scheduler.ini";
        if (!testenv::exists(file)) return "<no file>";
        const auto value = platform::ini::readString(file, u16(section), u16(key));
        return value ? u8(*value) : "<missing>";
    }
    bool hasRestorePoints(std::uint32_t taskNo) const {
        std::int32_t exists = 0;
        CRestorePoint::checkRestorePointExist(taskNo, exists);
        return exists != 0;
    }
    // Saves a restore point with one created file, using the manager's own conversion so that the
    // task number matches. The last check makes sure the point is really there, as a test that
    // later finds it gone would otherwise prove nothing.
    void addRestorePoint(const _UI_TASK_ENTRY& entry) {
        _DUVA_TASK_DATA task;
        CUIManager::entryToTaskData(entry, task);
        CRestorePoint point(task);
        _DUVA_SYNC_PAIR pair;
        pair.action = SYNC_ACTION_CREATE;
        pair.result = SYNC_RESULT_CREATED;
        pair.target.fullPath = u"/dst/new";
        ASSERT_EQ(point.addItem(_DUVA_BACKUP_INFO{}, pair), S_OK);
        ASSERT_EQ(point.save(), S_OK);
        ASSERT_TRUE(hasRestorePoints(task.taskNo));
    }

    // A stored file task with a schedule section.
    _UI_TASK_ENTRY addFileTask(const std::u16string& name, std::int32_t number) {
        testenv::makeDirs(home.home() + "/one");
        testenv::makeDirs(home.home() + "/two");
        factory.script.answer = pw::IDOK;
        // Plays what the user enters. It holds name and number by reference, so it is good only
        // until this function returns; a test that answers OK to a later dialog sets a fill of its
        // own.
        factory.script.fill = [&](std::int32_t, const _UI_TASK_INFO& given, _UI_TASK_INFO& r, TaskEditDecisions& d) {
            r = given;
            r.taskName = name;
            r.taskNo = number;
            r.enabled = 1;
            r.folder1 = u16(home.home() + "/one");
            r.folder2 = u16(home.home() + "/two");
            r.direction = SYNC_DIRECTION_BOTH;
            r.options.keepRestorePoints = 1;
            // This value ends up as MaxTaskNO in the schedule file, so task 7 gives 8.
            d.maxTaskNo = number + 1;
            // Single-digit parts on purpose: 7, 5 and 9 must be stored as "07:05:09", and the date
            // as "20240303", which shows the padding.
            d.schedule.dayInterval = 2;
            d.schedule.hour = 7;
            d.schedule.minute = 5;
            d.schedule.second = 9;
            d.schedule.year = 2024;
            d.schedule.month = 3;
            d.schedule.day = 3;
            d.schedule.appParam = platform::format(u"/sched %d", number);
        };
        // Sets the counter first, because newTaskEntry takes the task's number from it.
        EXPECT_EQ(ui->taskStore().setCurrentTaskNo(number), S_OK);
        _UI_TASK_ENTRY entry;
        // EXPECT is used because this function returns a value, and the ASSERT forms need a void
        // one.
        EXPECT_EQ(ui->newTaskEntry(entry), S_OK);
        EXPECT_EQ(ui->addTask(entry), S_OK);
        return entry;
    }
};

// Fills both the file-only and the mail-only options, whatever the data type, so the conversion
// has something to drop. The dates all differ, so two swapped fields would show in the comparison.
_UI_TASK_ENTRY sampleEntry(std::int32_t dataType) {
    _UI_TASK_ENTRY e;
    e.lastSyncTime = 1700000000;
    e.modifyTime = 1690000000;
    e.itemsCompleted = 12;
    _UI_TASK_INFO& i = e.info;
    i.dataType = dataType;
    i.transferType = 2;
    i.taskName = u"Sample";
    i.taskNo = 9;
    i.enabled = 1;
    i.folder1 = u"/data/one";
    i.folder2 = u"\\\\pc2\\/srv/two";
    i.direction = 3;
    i.folder1Kind = 3;
    i.folder2Kind = 4;
    i.folder2Icon = {u"folder-remote", 0};
    _UI_TASK_OPTIONS& o = i.options;
    o.useDefaultActions = 1;
    o.deleteRedundant = 1;
    o.overwriteNewer = 1;
    o.keepRestorePoints = 1;
    o.scheduleOn = 1;
    o.dayInterval = 5;
    o.scheduleStartDate = 1701000000;
    o.onceADay = 1;
    o.timeOfDay = 1702000000;
    o.nameFilterOn = 1;
    o.patternList = u"*.doc;*.txt";
    o.dateFilterOn = 1;
    o.lowerBoundOn = 1;
    o.lowerDate = 1703000000;
    o.upperBoundOn = 1;
    o.upperDate = 1704000000;
    o.attributeFilterOn = 1;
    o.attributeMask = 6;
    o.senderFilterOn = 1;
    o.senderList = u"ann@example.org;bob";
    return e;
}

} // namespace

// An entry goes to the store's form and back. Type 1 keeps the attribute filter and loses the
// senders, type 2 the other way round; the remaining fields must come back as they were.
TEST(UIManagerConversion, RoundTripKeepsTheDataTypesFieldsOnly) {
    TestRow row;
    struct Case {
        std::int32_t dataType;
        bool attributesKept, sendersKept;
    };
    for (const Case& c : {Case{1, true, false}, Case{2, false, true}}) {
        SCOPED_TRACE(c.dataType);
        _UI_TASK_ENTRY entry = sampleEntry(c.dataType);
        entry.row = &row;
        _DUVA_TASK_DATA task;
        // These two have no counterpart set in the entry, so the conversion must leave what the
        // task already held. Clearing the task first would lose them.
        task.options.secondText = u"kept";
        task.options.secondNumber = 77;
        CUIManager::entryToTaskData(entry, task);
        EXPECT_EQ(task.rowLink, &row);
        EXPECT_EQ(task.rowWindow, row.getWindowHandle());
        EXPECT_EQ(task.options.secondText, u"kept");
        EXPECT_EQ(task.options.secondNumber, 77u);
        EXPECT_EQ(task.options.attributeMask, c.attributesKept ? 6u : 0u);
        EXPECT_EQ(task.options.senderList.empty(), !c.sendersKept);

        _UI_TASK_ENTRY back;
        CUIManager::taskDataToEntry(task, back);
        _UI_TASK_ENTRY expected = entry;
        // The expected entry is the original with the other type's filter switched off and
        // emptied, just as the round trip should leave it.
        if (!c.attributesKept) expected.info.options.attributeFilterOn = expected.info.options.attributeMask = 0;
        if (!c.sendersKept) {
            expected.info.options.senderFilterOn = 0;
            expected.info.options.senderList.clear();
        }
        EXPECT_EQ(back, expected);
    }
}

// What counts is which folder is copied to which, not how it is written down. Direction 2 with /a
// and /b copies /a to /b, and so does direction 3 with /b and /a, so that edit is not stamped.
// Both ways has no order, so swapping the folders changes nothing. Mail folders are compared
// without regard to case, file folders with it. A direction of 0 on either side leaves the time
// alone.
TEST(UIManagerStamp, OnlyAChangeOfWhatIsCopiedWhereStampsTheEntry) {
    struct Case {
        const char* what;
        std::int32_t dataType;
        std::int32_t oldDir;
        const char16_t *old1, *old2;
        std::int32_t newDir;
        const char16_t *new1, *new2;
        bool stamped;
    };
    const Case cases[] = {
        {"both ways, swapped", 1, 1, u"/a", u"/b", 1, u"/b", u"/a", false},
        {"both ways, unchanged", 1, 1, u"/a", u"/b", 1, u"/a", u"/b", false},
        {"one way to both ways", 1, 2, u"/a", u"/b", 1, u"/a", u"/b", true},
        {"2 to 3 with the folders swapped", 1, 2, u"/a", u"/b", 3, u"/b", u"/a", false},
        {"2 to 3 without", 1, 2, u"/a", u"/b", 3, u"/a", u"/b", true},
        {"both ways to one way", 1, 1, u"/a", u"/b", 2, u"/a", u"/b", true},
        {"same direction, same folders", 1, 2, u"/a", u"/b", 2, u"/a", u"/b", false},
        {"same direction, another folder", 1, 2, u"/a", u"/b", 2, u"/a", u"/c", true},
        {"a file path in another case is another folder", 1, 2, u"/data", u"/b", 2, u"/Data", u"/b", true},
        {"a mail folder in another case is the same", 2, 2, u"Mailbox\\Inbox", u"\\\\pc\\Box\\Inbox", 2,
         u"mailbox\\INBOX", u"\\\\pc\\Box\\Inbox", false},
        {"no direction before", 1, 0, u"/a", u"/b", 2, u"/c", u"/d", false},
        {"no direction after", 1, 2, u"/a", u"/b", 0, u"/c", u"/d", false},
    };
    ScriptedFactory factory;
    UIManagerSeams seams;
    seams.now = [] { return kNow; };
    // Stamping needs only the clock, so the store is not initialised here.
    CUIManager ui(factory, std::move(seams));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _UI_TASK_INFO before;
        before.dataType = c.dataType;
        before.direction = c.oldDir;
        before.folder1 = c.old1;
        before.folder2 = c.old2;
        _UI_TASK_ENTRY entry;
        // An old time that cannot be mistaken for the clock's, so an untouched entry still reads
        // 5.
        entry.modifyTime = 5;
        entry.info = before;
        entry.info.direction = c.newDir;
        entry.info.folder1 = c.new1;
        entry.info.folder2 = c.new2;
        ui.stampModification(before, entry);
        EXPECT_EQ(entry.modifyTime, c.stamped ? kNow : 5);
    }
}

TEST_F(UIManagerTest, NewEntriesStartFromTheCounter) {
    ASSERT_EQ(ui->taskStore().setCurrentTaskNo(7), S_OK);
    _UI_TASK_ENTRY entry;
    ASSERT_EQ(ui->newTaskEntry(entry), S_OK);
    EXPECT_EQ(entry.info.taskName, u"Task7");
    EXPECT_EQ(entry.info.taskNo, 7);
    EXPECT_EQ(entry.modifyTime, kNow);
    // A new entry has a change time but no run yet; this value is what marks it as never run.
    EXPECT_EQ(entry.lastSyncTime, uiTimeNever());
    EXPECT_EQ(entry.info.dataType, 1);
    EXPECT_EQ(entry.info.transferType, 1);
    EXPECT_EQ(entry.info.folder1Kind, 14);
    EXPECT_EQ(entry.info.folder2Kind, 14);
    EXPECT_EQ(entry.info.enabled, 0);

    // An unreadable counter.
    ASSERT_EQ(platform::ini::writeString(u8(ui->taskStore().counterPath()), u"TaskNo", u"CurrentNo",
                                         std::u16string_view(u"none")),
              0u);
    // A counter that is not a number does not fail the call. The entry is reused from above, so
    // the checks also show that "Task7" and 7 are replaced by the fallback name and 0.
    ASSERT_EQ(ui->newTaskEntry(entry), S_OK);
    EXPECT_EQ(entry.info.taskName, u"DefaultName");
    EXPECT_EQ(entry.info.taskNo, 0);
}

TEST_F(UIManagerTest, AnAddStoresTheTaskThenWritesItsScheduleAndTellsTheScheduler) {
    // Must exist before the add, or the reload it sends would not be counted.
    SchedulerReceiver scheduler;
    _UI_TASK_ENTRY entry = addFileTask(u"Docs", 7);
    // The dialog was opened once, in add mode, and was told the counter's value of 7.
    EXPECT_EQ(factory.script.modes, std::vector<std::int32_t>{TASK_DIALOG_ADD});
    EXPECT_EQ(factory.script.counters, std::vector<std::int32_t>{7});
    EXPECT_EQ(entry.info.taskName, u"Docs");
    EXPECT_TRUE(testenv::exists(taskFile("Docs")));
    ASSERT_NE(ui->taskStore().findTask(u"Docs"), nullptr);
    EXPECT_EQ(schedule("General", "MaxTaskNO"), "8");
    EXPECT_EQ(schedule("Task_7", "ActionTimeInday"), "07:05:09");
    EXPECT_EQ(schedule("Task_7", "StartDate"), "20240303");
    EXPECT_EQ(schedule("Task_7", "AppParam"), "/sched 7");
    EXPECT_EQ(scheduler.reloads(), 1);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(UIManagerTest, ANewTaskIsStampedWhenItIsStoredNotWhenItsDialogOpened) {
    ASSERT_EQ(ui->taskStore().setCurrentTaskNo(3), S_OK);
    _UI_TASK_ENTRY entry;
    ASSERT_EQ(ui->newTaskEntry(entry), S_OK);
    factory.script.answer = pw::IDOK;
    // The clock moves while the dialog is open, so the time taken by newTaskEntry and the time of
    // storing differ by 600 seconds.
    factory.script.fill = [this](std::int32_t, const _UI_TASK_INFO& given, _UI_TASK_INFO& r, TaskEditDecisions& d) {
        r = given;
        r.taskName = u"Late";
        r.enabled = 1;
        r.folder1 = u16(home.home() + "/one");
        r.folder2 = u16(home.home() + "/two");
        r.direction = SYNC_DIRECTION_BOTH;
        d.maxTaskNo = given.taskNo + 1;
        clock += 600;  // the user spent ten minutes in the dialog
    };
    ASSERT_EQ(ui->addTask(entry), S_OK);
    // The row's "Last Update" of a task that never ran shows this time: when the task came to be.
    EXPECT_EQ(entry.modifyTime, kNow + 600);
    EXPECT_EQ(entry.lastSyncTime, uiTimeNever());
    // The stored copy is checked as well, since stamping only the caller's entry after storing
    // would pass the checks above.
    const _DUVA_TASK_DATA* stored = ui->taskStore().findTask(u"Late");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->modifyTime, kNow + 600);
    EXPECT_EQ(stored->lastSyncTime, uiTimeNever());
}

TEST_F(UIManagerTest, ACancelledAddStoresNothing) {
    _UI_TASK_ENTRY entry;
    ASSERT_EQ(ui->newTaskEntry(entry), S_OK);
    // A copy to compare with: a failed add must hand the entry back unchanged, including what the
    // dialog would have filled in.
    const _UI_TASK_ENTRY before = entry;
    factory.script.answer = pw::IDCANCEL;
    EXPECT_EQ(ui->addTask(entry), E_FAIL);
    EXPECT_EQ(entry, before);
    // The schedule file does not even come into being. A cancelled add is reported as E_FAIL,
    // unlike a cancelled edit, which gives S_FALSE.
    EXPECT_EQ(schedule("General", "MaxTaskNO"), "<no file>");
}

TEST_F(UIManagerTest, AnAddTheStoreRefusesWritesNoSchedule) {
    SchedulerReceiver scheduler;
    _UI_TASK_ENTRY entry;
    ASSERT_EQ(ui->newTaskEntry(entry), S_OK);
    const _UI_TASK_ENTRY before = entry;
    factory.script.answer = pw::IDOK;
    factory.script.fill = [](std::int32_t, const _UI_TASK_INFO& given, _UI_TASK_INFO& r, TaskEditDecisions& d) {
        r = given;
        r.taskName = u"Refused";
        r.taskNo = 0;  // a number the counter never hands out: the store refuses it
        d.maxTaskNo = 1;
    };
    // The store is asked before the schedule is touched, so its refusal leaves no task file, no
    // schedule file and no message to the scheduler.
    EXPECT_TRUE(FAILED(ui->addTask(entry)));
    EXPECT_EQ(entry, before);
    EXPECT_FALSE(testenv::exists(taskFile("Refused")));
    EXPECT_EQ(schedule("General", "MaxTaskNO"), "<no file>");
    EXPECT_EQ(scheduler.reloads(), 0);
}

TEST_F(UIManagerTest, AScheduleThatCannotBeWrittenIsShownAndTheTaskStaysStored) {
    // A folder where the schedule file should be.
    testenv::makeDirs(tasksDir() + "/Scheduler.ini");
    SchedulerReceiver scheduler;
    // The helper itself expects addTask to return S_OK, so a failed schedule write must not turn
    // the add into a failure; the user only sees the message.
    addFileTask(u"Docs", 3);
    EXPECT_TRUE(testenv::exists(taskFile("Docs")));
    ASSERT_EQ(prompt.shown.size(), 1u);
    // 0x80004005 is E_FAIL, the code of the failed write.
    EXPECT_EQ(u8(prompt.shown[0].text), "Unexpected Error! Error Code = 0x80004005");
    // Nothing new was written, so the scheduler is not told to read the file again.
    EXPECT_EQ(scheduler.reloads(), 0);
}

TEST_F(UIManagerTest, ACancelledEditReturnsOneAndTouchesNothing) {
    std::vector<_UI_TASK_ENTRY> entries{addFileTask(u"Docs", 3)};
    entries.push_back(addFileTask(u"Other", 4));
    const auto fileBefore = testenv::readBytes(taskFile("Docs"));
    const auto entriesBefore = entries;
    factory.script.answer = pw::IDCANCEL;
    // The two adds opened the dialog as well, so their name lists are cleared to leave only the
    // edit's.
    factory.script.namesInUse.clear();
    TestRow row;
    // S_FALSE is a success code, so FAILED would not notice the cancel; a caller has to compare
    // with S_OK.
    EXPECT_EQ(ui->editTask(entries, 0, &row), S_FALSE);
    EXPECT_EQ(entries, entriesBefore);
    EXPECT_EQ(testenv::readBytes(taskFile("Docs")), fileBefore);
    EXPECT_TRUE(row.calls.empty());
    // The dialog saw every other task's name, not the edited one's.
    ASSERT_EQ(factory.script.namesInUse.size(), 1u);
    EXPECT_EQ(factory.script.namesInUse[0], std::vector<std::u16string>{u"Other"});
}

TEST_F(UIManagerTest, AnEditStoresThenDropsRestorePointsAndRewritesTheSchedule) {
    std::vector<_UI_TASK_ENTRY> entries{addFileTask(u"Docs", 3)};
    addRestorePoint(entries[0]);
    // Created after the add, so the single reload expected below is the edit's own.
    SchedulerReceiver scheduler;
    factory.script.fill = [](std::int32_t mode, const _UI_TASK_INFO& given, _UI_TASK_INFO& r, TaskEditDecisions& d) {
        EXPECT_EQ(mode, TASK_DIALOG_EDIT);
        r = given;
        r.taskName = u"Renamed";
        r.enabled = 0;
        r.direction = SYNC_DIRECTION_1_TO_2;
        d.deleteRestorePoints = true;
        d.maxTaskNo = 9;
        // Only the hour is set; minute and second stay 0, which gives "23:00:00".
        d.schedule.hour = 23;
        d.schedule.appParam = u"/sched 3";
    };
    TestRow row;
    ASSERT_EQ(ui->editTask(entries, 0, &row), S_OK);
    EXPECT_EQ(entries[0].info.taskName, u"Renamed");
    EXPECT_EQ(entries[0].modifyTime, kNow);
    // The file is named after the task, so a rename must remove the old file as well as write the
    // new one.
    EXPECT_FALSE(testenv::exists(taskFile("Docs")));
    EXPECT_TRUE(testenv::exists(taskFile("Renamed")));
    EXPECT_FALSE(hasRestorePoints(3));
    EXPECT_EQ(schedule("General", "MaxTaskNO"), "9");
    // The schedule section goes by number, so it is still Task_3 after the rename.
    EXPECT_EQ(schedule("Task_3", "ActionTimeInday"), "23:00:00");
    EXPECT_EQ(scheduler.reloads(), 1);
    // The row gets its entry first, then the icons, the name colour and the redraw. The colour is
    // grey because the edit switched the task off.
    EXPECT_EQ(row.calls, (std::vector<std::string>{"entry", "icons", "grey", "invalidate"}));
    EXPECT_EQ(row.entry, entries[0]);
}

TEST_F(UIManagerTest, AnEditTheStoreCannotWriteLeavesEverythingAsItWas) {
    std::vector<_UI_TASK_ENTRY> entries{addFileTask(u"Docs", 3)};
    addRestorePoint(entries[0]);
    SchedulerReceiver scheduler;
    const auto entriesBefore = entries;
    const auto fileBefore = testenv::readBytes(taskFile("Docs"));
    const std::string scheduleBefore = testenv::readText(tasksDir() + "/Scheduler.ini");
    // Set only now, since the task itself had to be stored first.
    g_refuseTaskFilesIn = tasksDir();
    // Two ways of writing: the same name replaces the existing file, the new name needs another
    // file. Neither failure may cost the old one.
    for (const char16_t* name : {u"Docs", u"Renamed"}) {
        SCOPED_TRACE(u8(name));
        factory.script.fill = [name](std::int32_t, const _UI_TASK_INFO& given, _UI_TASK_INFO& r, TaskEditDecisions& d) {
            r = given;
            r.taskName = name;
            // From here on each change would leave a trace if it got through: in the entry, the
            // restore points or the schedule.
            r.folder2 = u"/elsewhere";
            r.direction = SYNC_DIRECTION_2_TO_1;
            d.deleteRestorePoints = true;
            d.maxTaskNo = 9;
            d.schedule.hour = 23;
        };
        TestRow row;
        // The restore points and the schedule may be touched only after the task file is stored.
        // Dropping the points first would lose them for an edit that never took place.
        EXPECT_TRUE(FAILED(ui->editTask(entries, 0, &row)));
        EXPECT_EQ(entries, entriesBefore);
        EXPECT_EQ(testenv::readBytes(taskFile("Docs")), fileBefore);
        EXPECT_FALSE(testenv::exists(taskFile("Renamed")));
        EXPECT_EQ(testenv::readText(tasksDir() + "/Scheduler.ini"), scheduleBefore);
        EXPECT_TRUE(hasRestorePoints(3));
        EXPECT_TRUE(row.calls.empty());
        ASSERT_NE(ui->taskStore().findTask(u"Docs"), nullptr);
        // The task the store holds in memory must keep the old folder too, not just the file on
        // disk.
        EXPECT_EQ(ui->taskStore().findTask(u"Docs")->folder2, entries[0].info.folder2);
    }
    EXPECT_EQ(scheduler.reloads(), 0);
}

TEST_F(UIManagerTest, ARemovalGoesEverywhereAndTellsTheScheduler) {
    std::vector<_UI_TASK_ENTRY> entries{addFileTask(u"Docs", 3), addFileTask(u"Other", 4)};
    addRestorePoint(entries[0]);
    SchedulerReceiver scheduler;

    // Only the exact name counts.
    EXPECT_EQ(ui->removeTask(entries, u"docs"), E_FAIL);
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_TRUE(testenv::exists(taskFile("Docs")));
    EXPECT_EQ(schedule("Task_3", "TaskNo"), "3");
    EXPECT_TRUE(hasRestorePoints(3));
    EXPECT_EQ(scheduler.reloads(), 0);

    // The task has to go from the list, the task files, the schedule and the restore points, while
    // the other task's section stays. One reload covers it all.
    ASSERT_EQ(ui->removeTask(entries, u"Docs"), S_OK);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].info.taskName, u"Other");
    EXPECT_FALSE(testenv::exists(taskFile("Docs")));
    EXPECT_EQ(schedule("Task_3", "TaskNo"), "<missing>");
    EXPECT_EQ(schedule("Task_4", "TaskNo"), "4");
    EXPECT_FALSE(hasRestorePoints(3));
    EXPECT_EQ(scheduler.reloads(), 1);
}

TEST_F(UIManagerTest, LoadingAppendsTheStoredTasksAndAnEmptyStoreLeavesTheList) {
    // One blank entry is there from the start, to tell appending from replacing. It also shifts
    // the loaded tasks to positions 1 and 2.
    std::vector<_UI_TASK_ENTRY> entries(1);
    EXPECT_EQ(ui->loadAllTasks(entries), S_FALSE);
    EXPECT_EQ(entries.size(), 1u);
    addFileTask(u"B", 5);
    addFileTask(u"A", 2);
    // A second manager has to read the tasks from the files, as it shares no memory with the one
    // that stored them. A comes out before B although B was added first.
    CUIManager fresh(factory);
    ASSERT_EQ(fresh.taskStore().initialize(), S_OK);
    ASSERT_EQ(fresh.loadAllTasks(entries), S_OK);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].info.taskName, u"A");
    EXPECT_EQ(entries[2].info.taskName, u"B");
    EXPECT_EQ(entries[2].row, nullptr);

    // A value no search here can give, so the 2 below must have been written by the call. The
    // failed search for number 6 then leaves it as it is.
    std::size_t index = 99;
    EXPECT_EQ(fresh.findTaskIndex(entries, 5, index), S_OK);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(fresh.findTaskIndex(entries, 6, index), E_FAIL);
    EXPECT_EQ(index, 2u);
    setScheduledTaskNumber(2);
    _UI_TASK_ENTRY scheduled;
    EXPECT_EQ(fresh.getScheduledEntry(entries, scheduled), S_OK);
    EXPECT_EQ(scheduled, entries[1]);
    setScheduledTaskNumber(6);
    EXPECT_EQ(fresh.getScheduledEntry(entries, scheduled), E_FAIL);
    // The number is set through a free function and is not part of the fixture, so it is put back
    // for later tests.
    setScheduledTaskNumber(0);
}

TEST_F(UIManagerTest, NamesAreCollectedByMode) {
    std::vector<_UI_TASK_ENTRY> entries(3);
    entries[0].info.taskName = u"a";
    entries[1].info.taskName = u"b";
    entries[2].info.taskName = u"c";
    ui->collectTaskNames(entries, COLLECT_ALL_NAMES, 0);
    EXPECT_EQ(taskNameList(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
    // The last argument is a position in the list, not a task number: 1 leaves out "b". Each call
    // replaces the shared list, and a mode that is not known leaves it empty.
    ui->collectTaskNames(entries, COLLECT_ALL_BUT_ONE, 1);
    EXPECT_EQ(taskNameList(), (std::vector<std::u16string>{u"a", u"c"}));
    ui->collectTaskNames(entries, 3, 1);
    EXPECT_TRUE(taskNameList().empty());
}

// The two codes tell how far a start came: E_FAIL means no task qualified, E_POINTER that the
// engine was asked. An empty list and a list of disabled tasks both stop at the first.
TEST_F(UIManagerTest, RunsNeedAnEnabledTaskBeforeTheEngineIsAsked) {
    // The engine is not initialised: a start that reaches it fails with its E_POINTER.
    std::vector<_UI_TASK_ENTRY> entries(2);
    MainWindow preview;
    EXPECT_EQ(ui->startSync({}, 0), E_FAIL);
    EXPECT_EQ(ui->startSync(entries, 0), E_FAIL);
    EXPECT_EQ(ui->startPreview(entries, &preview), E_FAIL);
    // The value 2 shows the difference between the two checks: a sync wants exactly 1, a preview
    // anything but 0.
    entries[1].info.enabled = 2;
    EXPECT_EQ(ui->startSync(entries, 0), E_FAIL) << "only 1 counts for a sync";
    EXPECT_EQ(ui->startPreview(entries, &preview), E_POINTER) << "any value but 0 counts for a preview";
    entries[1].info.enabled = 1;
    EXPECT_EQ(ui->startSync(entries, 0), E_POINTER);
}

TEST_F(UIManagerTest, TheEngineComesFirstAndAPausedWorkerCanBeLetGo) {
    EnglishUiFile texts;
    // Lets go of the fixture's manager, whose store is already initialised; this test needs one
    // that has started nothing yet.
    ui.reset();
    CUIManager manager(factory);
    EXPECT_TRUE(FAILED(manager.resumeSync())) << "no pause event before the engine starts";
    // A null window is turned down before anything is started, so the store still has no folder
    // afterwards.
    EXPECT_EQ(manager.initializeInterface(nullptr), E_POINTER);
    EXPECT_TRUE(manager.taskStore().taskFolder().empty()) << "the store waits for the engine";
    MainWindow window;
    ASSERT_EQ(manager.initializeInterface(&window), S_OK);
    EXPECT_FALSE(manager.taskStore().taskFolder().empty());
    // Puts the event in the state a paused worker waits on. Resuming has to set it again, which
    // lets the worker go.
    pauseEvent()->reset();
    EXPECT_EQ(manager.resumeSync(), S_OK);
    EXPECT_TRUE(pauseEvent()->isSet());
}

TEST_F(UIManagerTest, RestoreOpensTheRestoreDialogForTheTask) {
    _UI_TASK_ENTRY entry = sampleEntry(1);
    EXPECT_EQ(ui->restoreTask(entry, ui->syncManager()), S_OK);
    EXPECT_EQ(factory.restore.runs, 1);
    EXPECT_EQ(factory.restore.taskNo, 9u);
    EXPECT_EQ(factory.restore.task.taskName, u"Sample");
    // The dialog must get the very manager that was passed in, so the addresses are compared.
    EXPECT_EQ(factory.restore.manager, &ui->syncManager());
    // With no restore dialog to be had from the factory, the call reports E_NOTIMPL instead of
    // success.
    factory.hasRestoreDialog = false;
    EXPECT_EQ(ui->restoreTask(entry, ui->syncManager()), E_NOTIMPL);
}
