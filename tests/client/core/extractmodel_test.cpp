// The extract window's logic against the engine with real threads, on a restore point made by a
// real run: its rows, ticking, the destination check, the extracted files and their times,
// Stop, refusals.
#include "client/core/ClientTestSupport.h"
#include "client/core/RunDialogTestSupport.h"

#include "client/core/RestorePointChoice.h"
#include "client/core/SaveDlgModel.h"
#include "engine/syncmgr/RunValues.h"
#include "platform/fs/FileInfo.h"
#include "ui/core/FakeDialogItems.h"
#include "ui/core/FakeReportList.h"

using namespace synctest;
using namespace rundlgtest;

using M = SaveDlgModel;
namespace pw = platform::window;

namespace {

// 2023-11-14 22:13:20 UTC, which the window shows as 23:13:20 in Berlin.
constexpr std::int64_t kPointTime = 1700000000;
constexpr std::int64_t kWinter = 1580000000;  // 2020-01-26 00:53:20 UTC

class ExtractModel : public EngineFixture {
protected:
    // The expected texts hold wall-clock times, so the zone is fixed. As a member it is set before
    // SetUp runs, and the tzset there makes the C library take it up. In winter Berlin is one hour
    // ahead of UTC.
    testenv::ScopedEnv berlin{std::map<std::string, std::optional<std::string>>{{"TZ", "Europe/Berlin"}}};
    FakeDialogItems items;
    FakeReportList list;
    dataio::icons::FolderIconContext context;
    std::unique_ptr<SaveDlgModel> model;
    std::unique_ptr<ForwardingWindow> window;
    _DUVA_TASK_DATA task;
    std::deque<std::u16string> chosen;  // what the folder chooser answers, in turn
    std::vector<std::u16string> chooserTitles;
    // Noted just before the model gets WM_SYNC_SAVE_FINISHED, so a test can tell that the model
    // still counted itself as extracting up to that message.
    bool extractingAtFinish = false;

    void SetUp() override {
        EngineFixture::SetUp();
        ::tzset();
        // The test's own mount table makes mnt a network mount and leaves the rest on a local
        // disk, so network paths can be tried without a network.
        context.mounts = platform::fs::MountTable({{u"/", "ext4", "/dev/sda1"}, {u16(dir("mnt")), "nfs4", "srv:/e"}});
        task = makeTask(7, "history", dir("s"), dir("t"), &row);
        task.keepRestorePoints = 1;
    }
    // The model goes first: it was given the window's handle and the engine's manager, and the
    // window's callback calls into the model. The engine itself is taken down last, by the base
    // class.
    void TearDown() override {
        model.reset();
        window.reset();
        EngineFixture::TearDown();
    }

    // A run that deletes two files (one of 2,047 bytes) and creates one.
    RestorePointList pointOfARun() {
        // big.txt and note.txt exist only in t, so the run deletes them there; fresh.txt exists
        // only in s, so the run creates it in t. That gives two items with saved content and one
        // without.
        writeFile(dir("t/big.txt"), std::string(2047, 'b'), kWinter);
        writeFile(dir("t/note.txt"), "note text", kOld);
        writeFile(dir("s/fresh.txt"), "fresh");
        PointMaker points(*mgr, journal);
        // The point's creation time is overwritten with a fixed one, since the tests compare it as
        // text and the real time of the run would differ each time.
        PointMaker::setCreationTime(points.run(task), kPointTime);
        RestorePointList all;
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so cannot
        // stand in a function that returns a list.
        EXPECT_EQ(CRestorePoint::loadRestorePoint(all, task.taskNo), S_OK);
        return pointsFrom(all, RestorePointKey::of(all.front()));
    }
    // Sets the window up in the order the model needs here: the model with its controls and
    // chooser, the window that forwards to it, then the handle and the restore point, and
    // initDialog last to fill the list.
    void open(const RestorePointList& points) {
        model = std::make_unique<SaveDlgModel>(
            items,
            [this](const std::u16string& title) {
                chooserTitles.push_back(title);
                // An empty answer stands for a cancelled chooser, so a test that queues no folder
                // tests the cancel.
                if (chosen.empty()) return std::u16string();
                std::u16string next = chosen.front();
                chosen.pop_front();
                return next;
            },
            context);
        window = std::make_unique<ForwardingWindow>([this](const pw::Message& m) {
            if (m.message == WM_SYNC_SAVE_FINISHED) extractingAtFinish = model->extracting();
            model->onMessage(m);
        });
        model->setWindow(window->handle());
        model->setRestoreInfo(kPointTime, points, task, *mgr);
        model->initDialog(list);
    }
    // Gives -1 when no row has the name. Tests look rows up this way so that they don't depend on
    // the list's order.
    std::int32_t rowNamed(const std::u16string& name) const {
        for (std::int32_t r = 0; r < list.rowCount(); ++r)
            if (list.cellText(r, M::COL_NAME) == name) return r;
        return -1;
    }
    // Runs one whole extraction: queues the folder, presses Extract and serves messages until the
    // finish message has reset the model. A failed ASSERT in here leaves only this helper, and the
    // calling test goes on.
    void extractInto(const std::string& folder) {
        testenv::makeDirs(folder);
        chosen.push_back(u16(folder));
        model->onCommand(M::IDC_EXTRACT);
        ASSERT_TRUE(model->extracting());
        ASSERT_TRUE(serveUntil([&] { return !model->extracting(); }));
    }
};

} // namespace

TEST_F(ExtractModel, APointOfDeletesAndACreateListsThreeRowsTwoExtractable) {
    open(pointOfARun());
    ASSERT_EQ(list.rowCount(), 3);
    const std::int32_t big = rowNamed(u"big.txt"), note = rowNamed(u"note.txt"), fresh = rowNamed(u"fresh.txt");
    ASSERT_GE(big, 0);
    ASSERT_GE(note, 0);
    ASSERT_GE(fresh, 0);
    struct Expected {
        std::int32_t row;
        const char16_t* history;
        const char16_t* toBe;
        std::int32_t mark;
    };
    // "To be" is the reverse of the history: a deleted file would be created again, a created one
    // deleted. Only the first kind has content to extract, so the fresh.txt row gets the mark that
    // cannot be ticked.
    for (const Expected& e : {Expected{big, u"Deleted", u"Created", M::MARK_TICKED},
                              Expected{note, u"Deleted", u"Created", M::MARK_TICKED},
                              Expected{fresh, u"Created", u"Deleted", M::MARK_CANNOT}}) {
        EXPECT_EQ(list.cellText(e.row, M::COL_HISTORY), e.history);
        EXPECT_EQ(list.cellText(e.row, M::COL_TO_BE), e.toBe);
        EXPECT_EQ(list.cellImage(e.row, M::COL_POINT), e.mark);
        EXPECT_EQ(list.cellText(e.row, M::COL_POINT), u"11/14/23 23:13:20");  // the point, Berlin time
    }
    // Whole kilobytes, rounded down: 2,047 / 1,024 is just under 2 and shows as 1.
    EXPECT_EQ(list.cellText(big, M::COL_SIZE), u"1");
    // The file's own modification time, 00:53:20 UTC, shown one hour later in Berlin time.
    EXPECT_EQ(list.cellText(big, M::COL_TIME), u"01/26/20 01:53:20");
    EXPECT_EQ(list.cellText(big, M::COL_LOCATION), u16(dir("t/big.txt")));
    // The location is the path in t, where the run made its change, although the test wrote the
    // file in s.
    EXPECT_EQ(list.cellText(fresh, M::COL_LOCATION), u16(dir("t/fresh.txt")));
    EXPECT_EQ(list.columnTitle(M::COL_NAME), u"File name");
    EXPECT_EQ(list.columnTitle(M::COL_SIZE), u"Size(KB)");
    EXPECT_EQ(items.itemText(M::IDC_GUIDE), u"Please refer to the information listed below for history operations after "
                                            u"11/14/23 23:13:20. You can extract deleted and overwritten items.");
    EXPECT_TRUE(items.isItemEnabled(M::IDC_EXTRACT));
    EXPECT_FALSE(items.isItemEnabled(M::IDC_STOP));
    // Ticking is on the point's column, and a row that cannot be extracted keeps its mark.
    model->onListClick(big, M::COL_POINT);
    EXPECT_EQ(list.cellImage(big, M::COL_POINT), M::MARK_UNTICKED);
    model->onListClick(big, M::COL_NAME);
    EXPECT_EQ(list.cellImage(big, M::COL_POINT), M::MARK_UNTICKED);
    model->onListClick(fresh, M::COL_POINT);
    EXPECT_EQ(list.cellImage(fresh, M::COL_POINT), M::MARK_CANNOT);
}

TEST_F(ExtractModel, TheSavedFilesComeBackWithTheirContentAndTimesAndASecondExtractNumbersThem) {
    open(pointOfARun());
    extractInto(dir("out"));
    EXPECT_EQ(chooserTitles, (std::vector<std::u16string>{u"Please select a folder to save the selected items"}));
    // The destination is kept with a trailing slash, which the chosen folder did not have.
    EXPECT_EQ(model->destination(), u16(dir("out") + "/"));
    EXPECT_TRUE(extractingAtFinish);  // until the run's end arrived
    EXPECT_EQ(testenv::readText(dir("out/big.txt")), std::string(2047, 'b'));
    EXPECT_EQ(testenv::readText(dir("out/note.txt")), "note text");
    EXPECT_EQ(mtimeTicks(dir("out/big.txt")), ticksOf(kWinter));
    EXPECT_EQ(mtimeTicks(dir("out/note.txt")), ticksOf(kOld));
    // The run created this file, so the point holds no earlier content of it to write out.
    EXPECT_FALSE(testenv::exists(dir("out/fresh.txt")));
    EXPECT_EQ(items.itemText(M::IDC_STATUS), u"Extract items finished successfully.");
    EXPECT_FALSE(items.isItemVisible(M::IDC_PROGRESS));
    EXPECT_EQ(items.itemPos(M::IDC_PROGRESS), 10000);

    // Same folder again, so both names are taken. The second copies get " (2)" before the
    // extension, and the first ones must stay as they were.
    extractInto(dir("out"));
    EXPECT_EQ(testenv::readText(dir("out/big (2).txt")), std::string(2047, 'b'));
    EXPECT_EQ(testenv::readText(dir("out/note (2).txt")), "note text");
    EXPECT_EQ(testenv::readText(dir("out/note.txt")), "note text");
}

TEST_F(ExtractModel, DestinationsAreCheckedBeforeAnyRun) {
    open(pointOfARun());
    testenv::makeDirs(dir("mnt/there"));
    testenv::makeDirs(dir("plain"));
    const std::string cwd = dir("cwd");
    testenv::makeDirs(cwd + "/inner");
    // The working directory belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that follow.
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    struct Case {
        std::u16string chosen;
        std::u16string destination;  // empty: refused
    };
    // Share names are refused with either kind of slash. A missing folder is refused on the
    // network mount only: inner/x does not exist either, yet it is accepted. The relative name is
    // resolved against the working directory, so inner/../inner/./x becomes cwd/inner/x/, and a
    // slash already at the end is not doubled.
    const Case cases[] = {
        {u"\\\\pc2\\share", u""},
        {u"//pc2/share", u""},
        {u16(dir("mnt/missing")), u""},                 // a network path that is no folder
        {u16(dir("mnt/there")), u16(dir("mnt/there/"))},  // a network folder that exists
        {u16(dir("plain")), u16(dir("plain/"))},
        {u16(dir("plain/")), u16(dir("plain/"))},
        {u"inner/../inner/./x", u16(cwd + "/inner/x/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.chosen));
        clienttest::ScriptedPrompt prompt;
        chosen = {c.chosen};
        journal.clear();
        // Emptied for each case, so that a message found below can only come from this one.
        window->received.clear();
        model->onCommand(M::IDC_EXTRACT);
        if (c.destination.empty()) {
            EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Invalid path! Please try again"}));
            EXPECT_FALSE(model->extracting());
            EXPECT_TRUE(items.isItemEnabled(M::IDC_EXTRACT));
            // The condition is never true, so this serves messages for the full 30 ms and gives a
            // run started by mistake the time to report itself.
            serveUntil([] { return false; }, 30ms);
            EXPECT_TRUE(window->received.empty());  // no run
        } else {
            EXPECT_TRUE(prompt.shown.empty());
            EXPECT_EQ(model->destination(), c.destination);
            // The run has to end before the next case, or its messages would be counted there and
            // the next Extract would meet a busy model.
            ASSERT_TRUE(serveUntil([&] { return !model->extracting(); }));
        }
    }
    ASSERT_EQ(::chdir(saved), 0);
}

TEST_F(ExtractModel, NothingTickedOrNoFolderChosenStartsNothing) {
    open(pointOfARun());
    model->onCommand(M::IDC_EXTRACT);  // the chooser is cancelled
    EXPECT_FALSE(model->extracting());
    EXPECT_EQ(chooserTitles.size(), 1u);
    for (std::int32_t r = 0; r < list.rowCount(); ++r)
        if (model->mark(r) == M::MARK_TICKED) model->onListClick(r, M::COL_POINT);
    model->onCommand(M::IDC_EXTRACT);
    // Still one title: with nothing ticked, Extract stops before it asks for a folder.
    EXPECT_EQ(chooserTitles.size(), 1u);
    EXPECT_EQ(items.itemText(M::IDC_STATUS), u"No item is selected.");
    EXPECT_TRUE(items.isItemVisible(M::IDC_STATUS));
    EXPECT_FALSE(items.isItemVisible(M::IDC_PROGRESS));
}

TEST_F(ExtractModel, APointOfCreatesOnlyCannotBeExtracted) {
    writeFile(dir("s/only.txt"), "o");
    // An empty target leaves the run nothing to delete or overwrite, so its point holds a single
    // create.
    testenv::makeDirs(dir("t"));
    PointMaker points(*mgr, journal);
    points.run(task);
    RestorePointList all;
    ASSERT_EQ(CRestorePoint::loadRestorePoint(all, task.taskNo), S_OK);
    open(all);
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_FALSE(items.isItemEnabled(M::IDC_EXTRACT));
}

TEST_F(ExtractModel, StopKeepsExtractingUntilTheRunsEnd) {
    open(pointOfARun());
    // Atomic because the hook that counts runs on the engine's thread while the test reads it. The
    // hook is set after pointOfARun, so the run that made the point is not counted.
    std::atomic<int> copies{0};
    factory.prepare = [&](HookedDataIO& io) {
        io.beforeCopy = [&](const _DUVA_SYNC_ITEM&) {
            // The first copy closes the pause event, so the worker comes to a halt at its next
            // wait on it.
            if (copies++ == 0) pauseEvent()->reset();
            return S_FALSE;
        };
    };
    testenv::makeDirs(dir("out"));
    chosen = {u16(dir("out"))};
    model->onCommand(M::IDC_EXTRACT);
    // Stop is pressed only once a worker is known to be waiting; otherwise the extraction could
    // finish first and the test would prove nothing.
    pauseEvent()->waitForWaiters(1);
    model->onCommand(M::IDC_STOP);
    // No serveUntil is needed here: by the time the Stop command returns, the finish message has
    // already gone through the window, with the model extracting until then.
    EXPECT_TRUE(extractingAtFinish);
    EXPECT_FALSE(model->extracting());
    EXPECT_EQ(items.itemText(M::IDC_STATUS),
              u"There are some items which can't be extracted, please check the log for detail information.");
    EXPECT_TRUE(items.isItemEnabled(M::IDC_EXTRACT));
    EXPECT_FALSE(items.isItemEnabled(M::IDC_STOP));
    // The second file was never begun.
    EXPECT_EQ(copies.load(), 1);
}

TEST_F(ExtractModel, AnExtractRefusedByTheEngineIsShownAndTheWindowIsIdleAgain) {
    const RestorePointList points = pointOfARun();
    open(points);
    clienttest::ScriptedPrompt prompt;
    // Another run keeps the engine busy, so the extract is refused at once with 0x800700AA, the
    // HRESULT form of ERROR_BUSY (170).
    startHeldRun(8);
    chosen = {u16(dir("out"))};
    model->onCommand(M::IDC_EXTRACT);
    releaseHeldRun();
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Unexpected Error! Error Code = 0x800700AA"}));
    EXPECT_FALSE(model->extracting());
    EXPECT_TRUE(items.isItemEnabled(M::IDC_EXTRACT));
    EXPECT_FALSE(items.isItemEnabled(M::IDC_STOP));
    // The held run must be over before TearDown takes the engine away.
    ASSERT_TRUE(serveUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); }));
}
