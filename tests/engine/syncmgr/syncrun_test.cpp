// Sync runs with real worker threads over real folders: messages, progress, questions, pause
// and stop.
#include "SyncTestSupport.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "common/ResultCodes.h"
#include "engine/syncmgr/RunValues.h"
#include "platform/sync/ManualResetEvent.h"

using namespace synctest;

namespace {

// Returns the journal size when the message is not found. In an EXPECT_LT on two of these, a
// missing first message fails the check, but a missing second one passes it, so a test must also
// prove that the later message arrived.
std::size_t indexOf(const Journal& j, const std::string& window, std::uint32_t message) {
    const auto& ev = j.events();
    for (std::size_t i = 0; i < ev.size(); ++i)
        if (ev[i].window == window && ev[i].message == message) return i;
    return ev.size();
}

class SyncManagerRun : public ManagerFixture {
protected:
    // Waits on the shared journal, which this does not clear. A test that makes several runs has
    // to clear the journal before it waits again, or the end message of the earlier run satisfies
    // the condition straight away.
    void runToEnd() {
        pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
    }
    // Reads the last message the main window got, so it is valid only once runToEnd has returned,
    // and only if nothing follows the end message. A run started with 1 as its last argument ends
    // on WM_CLOSE instead, which is why the first test reads front().
    std::uintptr_t runResult() const { return journal.of("main").back().wParam; }
};

} // namespace

TEST_F(SyncManagerRun, EachTaskReportsStartProgressAndEndThenTheRunEndsAndTheWindowCloses) {
    TestRow r1("r1", journal), r2("r2", journal), r3("r3", journal);
    writeFile(dir("s1/a.txt"), "a");
    writeFile(dir("s1/b.txt"), "bb");
    writeFile(dir("s2/c.txt"), "ccc");
    testenv::makeDirs(dir("d1"));
    testenv::makeDirs(dir("d2"));
    // The third task has a source folder with a file in it, so being disabled is what keeps its
    // row silent, not a lack of work.
    _DUVA_TASK_DATA t3 = makeTask(3, "three", dir("s2"), dir("d3"), &r3);
    t3.enabled = 0;
    ASSERT_EQ(mgr->startSync({makeTask(1, "one", dir("s1"), dir("d1"), &r1), makeTask(2, "two", dir("s2"), dir("d2"), &r2), t3},
                             1),
              S_OK);
    // The close comes after the end of the run, so waiting for the end alone could leave WM_CLOSE
    // out of the journal when the exact message list is compared below.
    pumpUntil([&] { return journal.saw("main", platform::window::WM_CLOSE); });

    // One progress message per file copied: two for s1 with a.txt and b.txt, one for s2 with
    // c.txt.
    const std::vector<std::uint32_t> one = {WM_SYNC_TASK_STARTED, WM_SYNC_TASK_PROGRESS, WM_SYNC_TASK_PROGRESS,
                                            WM_SYNC_TASK_FINISHED};
    const std::vector<std::uint32_t> two = {WM_SYNC_TASK_STARTED, WM_SYNC_TASK_PROGRESS, WM_SYNC_TASK_FINISHED};
    EXPECT_EQ(journal.messagesOf("r1"), one);
    EXPECT_EQ(journal.messagesOf("r2"), two);
    EXPECT_TRUE(journal.of("r3").empty());  // disabled
    // Tasks run one after the other in the order given. The exact lists checked above prove that
    // both messages are there, so indexOf cannot pass here on a missing one.
    EXPECT_LT(indexOf(journal, "r1", WM_SYNC_TASK_FINISHED), indexOf(journal, "r2", WM_SYNC_TASK_STARTED));
    EXPECT_LT(indexOf(journal, "r2", WM_SYNC_TASK_FINISHED), indexOf(journal, "main", WM_SYNC_RUN_FINISHED));
    EXPECT_EQ(journal.messagesOf("main"),
              (std::vector<std::uint32_t>{WM_SYNC_RUN_FINISHED, platform::window::WM_CLOSE}));
    // front() is the end message with the result of the run; back() would be the close.
    EXPECT_EQ(journal.of("main").front().wParam, 1u);
    ASSERT_EQ(r1.results.size(), 1u);
    EXPECT_EQ(r1.results[0].itemsCompleted, 2u);
    EXPECT_EQ(testenv::readText(dir("d2/c.txt")), "ccc");
    // The copy has to carry the time kOld and not the moment of the run.
    EXPECT_EQ(mtimeTicks(dir("d2/c.txt")), ticksOf(kOld));
}

TEST_F(SyncManagerRun, ARowWindowThatIsGoneGetsNothingAndTheRunGoesOn) {
    // The record holds the row's window, not the row: once the row is gone, posts to it fail.
    auto gone = std::make_unique<TestRow>("gone", journal);
    TestRow kept("kept", journal);
    writeFile(dir("s1/a.txt"), "a");
    writeFile(dir("s2/b.txt"), "b");
    testenv::makeDirs(dir("d1"));
    testenv::makeDirs(dir("d2"));
    // The record is built while the row still exists because makeTask takes the row's pointer. The
    // row is destroyed before the start, so the run has a stale window from its first post on.
    const _DUVA_TASK_DATA first = makeTask(1, "first", dir("s1"), dir("d1"), gone.get());
    gone.reset();
    ASSERT_EQ(mgr->startSync({first, makeTask(2, "second", dir("s2"), dir("d2"), &kept)}, 0), S_OK);
    runToEnd();
    EXPECT_TRUE(journal.of("gone").empty());
    EXPECT_EQ(journal.messagesOf("kept").back(), WM_SYNC_TASK_FINISHED);
    // The copy of the first task is checked too: failing posts must not cost the task its work,
    // nor stop the second task.
    EXPECT_EQ(testenv::readText(dir("d1/a.txt")), "a");
    EXPECT_EQ(testenv::readText(dir("d2/b.txt")), "b");
}

// The tree gives six operations: a.txt, b.txt and d/x.txt copied, o.txt overwritten because the
// source is newer, z.txt deleted because it is only in the target, and the folder d made. Progress
// runs to 10000 and rounds down, so one step gives 10000 / 6 = 1666 and two give 3333.
TEST_F(SyncManagerRun, EveryOperationAFolderMadeIncludedIsAnEqualStepOfProgress) {
    TestRow row("row", journal);
    writeFile(dir("s/a.txt"), "a");
    writeFile(dir("s/b.txt"), "b");
    testenv::makeDirs(dir("s/both"));
    writeFile(dir("s/d/x.txt"), "x");
    writeFile(dir("s/o.txt"), "new", kNew);
    writeFile(dir("t/o.txt"), "old", kOld);
    testenv::makeDirs(dir("t/both"));
    writeFile(dir("t/z.txt"), "gone");
    ASSERT_EQ(mgr->startSync({makeTask(1, "five", dir("s"), dir("t"), &row)}, 0), S_OK);
    runToEnd();
    EXPECT_EQ(runResult(), 1u);

    // Neighbouring equal values are folded into one, so the check is on the steps themselves and
    // not on how often a value is posted.
    std::vector<std::uintptr_t> distinct;
    for (std::uintptr_t p : row.progress())
        if (distinct.empty() || distinct.back() != p) distinct.push_back(p);
    // Five files and the folder "d" made; the folder on both sides is no operation.
    EXPECT_EQ(distinct, (std::vector<std::uintptr_t>{1666, 3333, 5000, 6666, 8333, 10000}));
    // The entry before the last is the final progress message, since the task's end message comes
    // last. Its lParam counts files, so it is 5 although six operations make up the percentage.
    EXPECT_EQ(journal.of("row").at(journal.of("row").size() - 2).lParam, 5);  // files of the last progress
    EXPECT_EQ(testenv::readText(dir("t/o.txt")), "new");
    EXPECT_EQ(testenv::readText(dir("t/d/x.txt")), "x");
    EXPECT_FALSE(testenv::exists(dir("t/z.txt")));
}

// A file on one side and a folder of its name on the other, one way and both ways, either side
// holding the folder: the clash fails its item (0x87100003) and counts as failed and as an item
// of the plan, so the summary adds up and the progress reaches its end.
TEST_F(SyncManagerRun, AFileAgainstAFolderOfItsNameCountsAsFailedAndTheSummaryAddsUp) {
    // Numbers the four combinations from 1 to 4. The number names the folders, so no combination
    // sees files of another, and it is also the task number by which taskLog finds the log.
    std::uint32_t no = 0;
    for (std::int32_t direction : {SYNC_DIRECTION_1_TO_2, SYNC_DIRECTION_BOTH}) {
        for (bool folderInOne : {false, true}) {
            ++no;
            SCOPED_TRACE("direction " + std::to_string(direction) + (folderInOne ? ", folder in 1" : ", folder in 2"));
            const std::string one = dir("c" + std::to_string(no) + "/one"), two = dir("c" + std::to_string(no) + "/two");
            writeFile(one + "/new.txt", "new", kNew);
            testenv::makeDirs(two);
            // inside.txt lies in the clashing folder and is not an item of its own: the plan holds
            // new.txt and the clash, which gives the 2/2 expected below.
            writeFile((folderInOne ? one : two) + "/clash/inside.txt", "inside");
            writeFile((folderInOne ? two : one) + "/clash", "a file");
            TestRow row("row", journal);
            _DUVA_TASK_DATA task = makeTask(no, "clash", one, two, &row);
            task.direction = direction;
            journal.clear();
            ASSERT_EQ(mgr->startSync({task}, 0), S_OK);
            runToEnd();
            // One failed item is enough to make the result of the run 0, even though new.txt is
            // copied.
            EXPECT_EQ(runResult(), 0u);

            const std::string log = taskLog(no);
            // The log names the path in folder 1 first, whichever side holds the folder.
            EXPECT_NE(log.find("[Failed] " + one + "/clash and " + two + "/clash. -"), std::string::npos) << log;
            EXPECT_NE(log.find("Created Files:\t   1\n"), std::string::npos) << log;
            EXPECT_NE(log.find("Failed:\t   1\n"), std::string::npos) << log;
            EXPECT_NE(log.find("Processed:\t   2/2\n"), std::string::npos) << log;
            ASSERT_FALSE(row.progress().empty());
            EXPECT_EQ(row.progress().back(), 10000u);
            EXPECT_EQ(testenv::readText(two + "/new.txt"), "new");
            // Neither side of the clash may be touched: the folder keeps its content and the file
            // its text, also where the file is the source and the folder the target.
            EXPECT_EQ(testenv::readText((folderInOne ? one : two) + "/clash/inside.txt"), "inside");
            EXPECT_EQ(testenv::readText((folderInOne ? two : one) + "/clash"), "a file");
        }
    }
}

namespace {

// One row of the question test. An answer is a pair: the choice, then 1 if it holds for the rest
// of the task. For deletes, choice 0 keeps the file and 1 deletes it. The lists of questions left
// also fix how many questions are asked, because they are compared whole.
struct QuestionCase {
    const char* name;
    std::vector<Answer> deletes;
    std::vector<std::int32_t> deleteLeft;       // questions left, per question asked
    std::set<std::string> kept;                 // target-only files still there
    std::vector<Answer> overwrites;
    std::vector<std::int32_t> overwriteLeft;
    std::set<std::string> overwritten;          // newer targets replaced
};

// The count of questions left includes the one being asked, so three files asked singly give 3, 2,
// 1 and a first answer for all gives just 3. In "one by one" d1 is deleted, d2 kept and d3
// deleted. The overwrite answer {1, 1} replaces o1, which was asked about, and leaves o2 and o3
// unasked and unchanged, while {2, 1} replaces all three. With no answers queued, each file is
// asked about and left alone.
const QuestionCase kQuestionCases[] = {
    {"skip for all", {{0, 1}}, {3}, {"d1", "d2", "d3"}, {{1, 1}}, {3}, {"o1"}},
    {"one by one", {{1, 0}, {0, 0}, {1, 0}}, {3, 2, 1}, {"d2"}, {{2, 1}}, {3}, {"o1", "o2", "o3"}},
    {"delete for all", {{1, 1}}, {3}, {}, {{0, 0}, {2, 0}, {0, 0}}, {3, 2, 1}, {"o2"}},
    {"dialogs closed", {}, {3, 2, 1}, {"d1", "d2", "d3"}, {}, {3, 2, 1}, {}},
};

} // namespace

TEST_F(SyncManagerRun, QuestionAnswersDecideWhatIsDeletedOverwrittenAndAskedAgain) {
    int round = 0;
    for (const QuestionCase& c : kQuestionCases) {
        SCOPED_TRACE(c.name);
        const std::string s = dir("q" + std::to_string(round) + "s"), t = dir("q" + std::to_string(round) + "t");
        ++round;
        // These files are only in the target, so each one raises a delete question. The o files
        // below are newer in the target than in the source, which raises the overwrite questions.
        for (const char* d : {"d1", "d2", "d3"}) writeFile(t + "/" + d, "keep?");
        for (const char* o : {"o1", "o2", "o3"}) {
            writeFile(s + "/" + o, "source", kOld);
            writeFile(t + "/" + o, "newer target", kNew);
        }
        TestRow row("row", journal);
        _DUVA_TASK_DATA task = makeTask(static_cast<std::uint32_t>(round), "ask", s, t, &row);
        // With default actions on, the run would decide by itself and ask nothing.
        task.useDefaultActions = 0;
        main.deleteAnswers.assign(c.deletes.begin(), c.deletes.end());
        main.overwriteAnswers.assign(c.overwrites.begin(), c.overwrites.end());
        // The window outlives the rounds, so questions of the last round must go, or they would be
        // counted in this one.
        main.deleteQuestions.clear();
        main.overwriteQuestions.clear();
        journal.clear();
        ASSERT_EQ(mgr->startSync({task}, 0), S_OK);
        runToEnd();

        std::vector<std::int32_t> left;
        for (const auto& q : main.deleteQuestions) left.push_back(q.questionsLeft);
        EXPECT_EQ(left, c.deleteLeft);
        left.clear();
        for (const auto& q : main.overwriteQuestions) left.push_back(q.questionsLeft);
        EXPECT_EQ(left, c.overwriteLeft);
        for (const char* d : {"d1", "d2", "d3"}) EXPECT_EQ(testenv::exists(t + "/" + d), c.kept.count(d) == 1) << d;
        for (const char* o : {"o1", "o2", "o3"})
            EXPECT_EQ(testenv::readText(t + "/" + o), c.overwritten.count(o) ? "source" : "newer target") << o;
        ASSERT_FALSE(main.deleteQuestions.empty());
        EXPECT_EQ(main.deleteQuestions[0].taskName, u"ask");
        // Questions come in name order here, so the first is about d1; the answers in the table
        // rely on that order.
        EXPECT_EQ(main.deleteQuestions[0].path, u16(t + "/d1"));
        EXPECT_EQ(main.deleteQuestions[0].dataType, 1);
        EXPECT_EQ(main.overwriteQuestions[0].targetTime, kNew);
        EXPECT_EQ(main.overwriteQuestions[0].sourceTime, kOld);
    }
}

namespace {

struct MissingFolderCase {
    const char* name;
    const char* folder1;
    const char* folder2;
};

// Folders "s" and "t" exist; "gone" and "none" do not.
const MissingFolderCase kMissingFolderCases[] = {
    {"folder 1 gone, its parent there", "gone", "t"},
    {"folder 1 gone with its parent", "none/gone", "t"},
    {"folder 2 gone, its parent there", "s", "gone"},
    {"folder 2 gone with its parent", "s", "none/gone"},
};

} // namespace

// All four cases must log 0x80070003, the HRESULT for "path not found". The plain "file not found"
// code, 0x80070002, must not show up, even where just the last folder of the path is missing and
// its parent exists.
TEST_F(SyncManagerRun, AMissingTaskFolderFailsTheTaskWithPathNotFound) {
    writeFile(dir("s/a.txt"), "a");
    testenv::makeDirs(dir("t"));
    std::uint32_t no = 0;
    for (const MissingFolderCase& c : kMissingFolderCases) {
        SCOPED_TRACE(c.name);
        TestRow row("row", journal);
        journal.clear();
        ASSERT_EQ(mgr->startSync({makeTask(++no, "missing", dir(c.folder1), dir(c.folder2), &row)}, 0), S_OK);
        runToEnd();
        EXPECT_EQ(runResult(), 0u);
        const std::string log = taskLog(no);
        EXPECT_NE(log.find("Unexpected Error! Error Code = 0x80070003"), std::string::npos) << log;
        EXPECT_EQ(log.find("0x80070002"), std::string::npos) << log;
        // The task still reports its start and end, so a row never stays in the running state, but
        // there is no progress message, as no item was worked on.
        EXPECT_EQ(journal.messagesOf("row"), (std::vector<std::uint32_t>{WM_SYNC_TASK_STARTED, WM_SYNC_TASK_FINISHED}));
    }
    EXPECT_FALSE(testenv::exists(dir("t/a.txt")));
}

namespace {

// One row of the test on folders that cannot be deleted though the user agreed. The counts are
// kept as text because they are searched for in the summary of the log.
struct KeptFolderCase {
    const char* name;
    std::vector<Answer> answers;  // for old/a.txt, then old
    bool fileAppears;             // a file the run never listed is put into old meanwhile
    const char* line;             // the line the folder gets
    const char* skipped;
    const char* failed;
    std::uintptr_t runResult;
};

// In the first row the file is kept by choice, so the folder cannot go either: both count as
// skipped, nothing failed and the run result stays 1. In the second row a.txt is deleted but
// late.txt keeps the folder from being empty. Nobody chose that, so the folder counts as failed
// and the result is 0.
const KeptFolderCase kKeptFolderCases[] = {
    {"its file answered Skip", {{0, 0}, {1, 0}}, false, "[Skipped] Delete Directory: ", "2", "0", 1},
    {"a file put in meanwhile", {{1, 0}, {1, 0}}, true, "[Failed] Delete Directory: ", "0", "1", 0},
};

} // namespace

TEST_F(SyncManagerRun, AFolderAnsweredDeleteThatStaysIsLoggedAndCounted) {
    std::uint32_t no = 0;
    for (const KeptFolderCase& c : kKeptFolderCases) {
        SCOPED_TRACE(c.name);
        const std::string s = dir("k" + std::to_string(no) + "s"), t = dir("k" + std::to_string(no) + "t");
        testenv::makeDirs(s);
        writeFile(t + "/old/a.txt", "a");
        TestRow row("row", journal);
        _DUVA_TASK_DATA task = makeTask(++no, "kept", s, t, &row);
        task.useDefaultActions = 0;
        main.deleteAnswers.assign(c.answers.begin(), c.answers.end());
        main.deleteQuestions.clear();
        // The file is put in during the first question only, when the run has already listed the
        // folder. This relies on the window calling the hook before it adds the question to
        // deleteQuestions.
        main.duringQuestion = [&] {
            if (c.fileAppears && main.deleteQuestions.empty()) writeFile(t + "/old/late.txt", "late");
        };
        journal.clear();
        ASSERT_EQ(mgr->startSync({task}, 0), S_OK);
        runToEnd();
        // The hook holds references to t and c of this pass, so it must be dropped before they go
        // out of scope.
        main.duringQuestion = nullptr;
        ASSERT_EQ(main.deleteQuestions.size(), 2u);
        // The folder is asked about after its content, since it can be removed only once it is
        // empty.
        EXPECT_EQ(main.deleteQuestions[1].path, u16(t + "/old"));
        EXPECT_TRUE(testenv::exists(t + "/old"));
        const std::string log = taskLog(no);
        EXPECT_NE(log.find(c.line + t + "/old"), std::string::npos) << log;
        EXPECT_NE(log.find("Skipped:\t   " + std::string(c.skipped) + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Failed:\t   " + std::string(c.failed) + "\n"), std::string::npos) << log;
        // The two items are a.txt and the folder; late.txt was never listed and so is not counted.
        EXPECT_NE(log.find("Processed:\t   2/2\n"), std::string::npos) << log;
        EXPECT_EQ(runResult(), c.runResult);
    }
}

TEST_F(SyncManagerRun, AnAnswerForAllLastsOneTaskTheNextTaskAsksAgain) {
    TestRow r1("r1", journal), r2("r2", journal);
    for (const char* task : {"a", "b"})
        for (const char* d : {"d1", "d2"}) writeFile(dir(std::string(task) + "t/") + d, "x");
    testenv::makeDirs(dir("as"));
    testenv::makeDirs(dir("bs"));
    _DUVA_TASK_DATA a = makeTask(1, "a", dir("as"), dir("at"), &r1), b = makeTask(2, "b", dir("bs"), dir("bt"), &r2);
    a.useDefaultActions = b.useDefaultActions = 0;
    // One answer for all per task. If the first were carried over to task b, the second would stay
    // unused and only one question would be recorded.
    main.deleteAnswers = {{1, 1}, {1, 1}};
    ASSERT_EQ(mgr->startSync({a, b}, 0), S_OK);
    runToEnd();
    ASSERT_EQ(main.deleteQuestions.size(), 2u);
    EXPECT_EQ(main.deleteQuestions[1].taskName, u"b");
    // The count starts again from b's own two files.
    EXPECT_EQ(main.deleteQuestions[1].questionsLeft, 2);
    EXPECT_FALSE(testenv::exists(dir("bt/d2")));
}

TEST_F(SyncManagerRun, ManyPairsPostRowProgressThinnedByTimeEndingOnTheFinalValue) {
    // Copies in several folders, written ahead in batches across them; the row sees a burst,
    // then about one message per 50 ms, and always the last value.
    TestRow row("row", journal);
    constexpr int kFolders = 4, kFiles = 150;
    // The length depends on the file number, from 100 to 249 characters, so content that lands in
    // the wrong file of a folder shows up in the comparison at the end.
    for (int d = 0; d < kFolders; ++d)
        for (int i = 0; i < kFiles; ++i)
            writeFile(dir("s/d" + std::to_string(d) + "/f" + std::to_string(i)), std::string(100 + i, 'x'));
    testenv::makeDirs(dir("t"));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(mgr->startSync({makeTask(1, "many", dir("s"), dir("t"), &row)}, 0), S_OK);
    runToEnd();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(runResult(), 1u);

    const std::vector<std::uintptr_t> progress = row.progress();
    // 16 messages for the burst, one per full 50 ms, and 2 to spare. A run of one second may post
    // 16 + 20 + 2 = 38. The time is taken around the whole run, so it is not shorter than the time
    // in which messages were posted.
    const auto allowed = static_cast<std::size_t>(16 + took / std::chrono::milliseconds(50) + 2);
    EXPECT_LE(progress.size(), allowed);
    // The limit above grows with the time taken and would reach 600 after about 29 seconds, so
    // this check makes sure that even a slow run posts fewer messages than there are files.
    EXPECT_LT(progress.size(), static_cast<std::size_t>(kFolders * kFiles));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 10000u);
    const auto& events = journal.of("row");
    EXPECT_EQ(events.back().message, WM_SYNC_TASK_FINISHED);
    // The last progress message counts all 600 files, even though most counts in between were
    // never posted.
    EXPECT_EQ(events.at(events.size() - 2).lParam, kFolders * kFiles);   // items of the last progress
    for (int d = 0; d < kFolders; ++d)
        for (int i = 0; i < kFiles; i += 37)
            EXPECT_EQ(testenv::readText(dir("t/d" + std::to_string(d) + "/f" + std::to_string(i))),
                      std::string(100 + i, 'x'));
}

TEST_F(SyncManagerRun, CopiesArePlannedInGrowingBatchesEachOnceTheFirstOfTheLastIsInPlace) {
    // Every copy is planned once, the plans in the order of the copies; the next plan comes
    // right after the first copy of the last one, so that it is written while that one is put
    // in place.
    TestRow row("row", journal);
    constexpr int kFolders = 4, kFiles = 250;
    for (int d = 0; d < kFolders; ++d)
        for (int i = 0; i < kFiles; ++i)
            writeFile(dir("s/d" + std::to_string(d) + "/f" + std::to_string(i)), std::string(10 + i % 7, 'x'));
    testenv::makeDirs(dir("t"));
    // The hooks fill these lists while the run goes on; the test reads them only after runToEnd.
    std::vector<std::vector<std::u16string>> plans;
    std::vector<std::u16string> copies;
    std::vector<std::size_t> planAfter;   // copies made before each plan
    factory.prepare = [&](HookedDataIO& io) {
        io.onPrepare = [&](const CDataIO::CopyPlan& plan) {
            planAfter.push_back(copies.size());
            plans.emplace_back();
            for (const auto& entry : plan) plans.back().push_back(entry.second->fullPath.str());
        };
        // Called before the copy is made. It notes the target and returns S_FALSE, which leaves
        // the copy itself to go ahead as usual.
        io.beforeCopy = [&](const _DUVA_SYNC_ITEM& target) {
            copies.push_back(target.fullPath.str());
            return S_FALSE;
        };
    };
    ASSERT_EQ(mgr->startSync({makeTask(1, "planned", dir("s"), dir("t"), &row)}, 0), S_OK);
    runToEnd();
    EXPECT_EQ(runResult(), 1u);

    ASSERT_EQ(copies.size(), static_cast<std::size_t>(kFolders * kFiles));
    std::vector<std::size_t> sizes;
    std::vector<std::u16string> planned;
    for (const auto& plan : plans) {
        sizes.push_back(plan.size());
        planned.insert(planned.end(), plan.begin(), plan.end());
    }
    // The batches double from 256 to 512, and the last takes what is left of the 1000 files: 1000
    // - 256 - 512 = 232.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{256, 512, 232}));
    // Holds only if no file is planned twice or left out and the plans follow the order of the
    // copies.
    EXPECT_EQ(planned, copies);
    // The first plan comes before any copy, the second after copy 1, and the third after the 256
    // copies of the first batch and one of the second.
    EXPECT_EQ(planAfter, (std::vector<std::size_t>{0, 1, 256 + 1}));
}

TEST_F(SyncManagerRun, AResetPauseEventHoldsTheWorkerBeforeItsNextPair) {
    TestRow row("row", journal);
    writeFile(dir("t/a.txt"), "asked about");
    writeFile(dir("s/b.txt"), "b");
    writeFile(dir("s/c.txt"), "c");
    _DUVA_TASK_DATA task = makeTask(1, "pause", dir("s"), dir("t"), &row);
    task.useDefaultActions = 0;
    main.deleteAnswers = {{1, 0}};
    // The window holds the worker while it asks something of its own.
    main.duringQuestion = [] { pauseEvent()->reset(); };
    ASSERT_EQ(mgr->startSync({task}, 0), S_OK);
    // The pause does not cut short the pair in hand: a.txt is deleted and reported first, and the
    // worker stops before b.txt.
    pumpUntil([&] { return row.progress().size() == 1; });
    // Without this wait the check that b.txt is missing could pass merely because the worker had
    // not got that far yet.
    pauseEvent()->waitForWaiters(1);
    EXPECT_FALSE(testenv::exists(dir("t/b.txt")));
    EXPECT_FALSE(testenv::exists(dir("t/a.txt")));
    // The worker stays parked until the event is set, so the run could not end without this.
    pauseEvent()->set();
    runToEnd();
    EXPECT_EQ(runResult(), 1u);
    EXPECT_EQ(testenv::readText(dir("t/b.txt")), "b");
    EXPECT_EQ(testenv::readText(dir("t/c.txt")), "c");
}

TEST_F(SyncManagerRun, AStopDuringTheSecondOfThreeTasksEndsItAndLeavesTheThird) {
    TestRow r1("r1", journal), r2("r2", journal), r3("r3", journal);
    for (const char* s : {"s1", "s2", "s3"}) writeFile(dir(std::string(s) + "/f.txt"), s);
    for (const char* t : {"t1", "t2", "t3"}) testenv::makeDirs(dir(t));
    // Listing Folder 1 of the second task takes until the stop cancels it.
    auto cancelled = std::make_shared<platform::sync::ManualResetEvent>();
    const std::u16string slow = u16(dir("s2"));
    factory.prepare = [cancelled, slow](HookedDataIO& io) {
        io.beforeList = [cancelled, slow](const std::u16string& path) -> HRESULT {
            // S_FALSE lets the listing of the other folders run as usual, so the first task really
            // copies its file.
            if (path != slow) return S_FALSE;
            cancelled->wait();
            return S_CANCELLED_LISTING;
        };
        io.onCancelEnum = [cancelled] { cancelled->set(); };
    };
    ASSERT_EQ(mgr->startSync({makeTask(1, "one", dir("s1"), dir("t1"), &r1), makeTask(2, "two", dir("s2"), dir("t2"), &r2),
                              makeTask(3, "three", dir("s3"), dir("t3"), &r3)},
                             0),
              S_OK);
    // The stop has to fall into the second task, so the test first waits for that task's start.
    pumpUntil([&] { return journal.saw("r2", WM_SYNC_TASK_STARTED); });
    EXPECT_EQ(mgr->stopSync(), S_OK);
    runToEnd();
    EXPECT_EQ(runResult(), 0u);
    EXPECT_EQ(journal.messagesOf("r2"), (std::vector<std::uint32_t>{WM_SYNC_TASK_STARTED, WM_SYNC_TASK_FINISHED}));
    // A task that was never begun gets no messages at all, whereas the stopped one still gets its
    // end message.
    EXPECT_TRUE(journal.of("r3").empty());
    EXPECT_TRUE(testenv::exists(dir("t1/f.txt")));
    EXPECT_FALSE(testenv::exists(dir("t3/f.txt")));
    // 0x800704C7 is the HRESULT for an operation cancelled by the user.
    EXPECT_NE(taskLog(2).find("0x800704C7"), std::string::npos) << taskLog(2);
}

TEST_F(SyncManagerRun, AStopWhileTheWorkerWaitsForAnAnswerDoesNotHang) {
    TestRow row("row", journal);
    for (const char* d : {"d1", "d2", "d3"}) writeFile(dir("t/") + d, "x");
    testenv::makeDirs(dir("s"));
    _DUVA_TASK_DATA task = makeTask(1, "ask", dir("s"), dir("t"), &row);
    task.useDefaultActions = 0;
    // More answers are queued than the run may use: if it went on after the stop, d2 and d3 would
    // be deleted and the checks below would fail.
    main.deleteAnswers = {{1, 0}, {1, 0}, {1, 0}};
    // Doubles as a marker that the stop has not been made yet, so later questions do not trigger
    // it again.
    HRESULT stopped = E_FAIL;
    main.onMessage = [&](const Message& m) {
        // The worker is on its way into the question: the user presses Stop now.
        if (m.message == kQuestionComing && stopped == E_FAIL) stopped = mgr->stopSync();
    };
    ASSERT_EQ(mgr->startSync({task}, 0), S_OK);
    runToEnd();
    EXPECT_EQ(stopped, S_OK);
    EXPECT_EQ(main.deleteQuestions.size(), 1u);  // answered, then the stop took effect
    EXPECT_FALSE(testenv::exists(dir("t/d1")));
    EXPECT_TRUE(testenv::exists(dir("t/d2")));
    EXPECT_EQ(runResult(), 0u);
}

TEST_F(SyncManagerRun, AStartWhileARunGoesOnIsRefusedAndUninitializeEndsTheRun) {
    TestRow row("row", journal);
    writeFile(dir("s/f.txt"), "f");
    testenv::makeDirs(dir("t"));
    // Just onCancelEnum sets this event, so the worker stays in its listing and the run is surely
    // still going when the second start and the preview are refused. It also means that
    // uninitialize must cancel the listing itself, or it would wait for the worker without end.
    auto cancelled = std::make_shared<platform::sync::ManualResetEvent>();
    factory.prepare = [cancelled](HookedDataIO& io) {
        io.beforeList = [cancelled](const std::u16string&) -> HRESULT {
            cancelled->wait();
            return S_CANCELLED_LISTING;
        };
        io.onCancelEnum = [cancelled] { cancelled->set(); };
    };
    const _DUVA_TASK_DATA task = makeTask(1, "busy", dir("s"), dir("t"), &row);
    ASSERT_EQ(mgr->startSync({task}, 0), S_OK);
    pumpUntil([&] { return journal.saw("row", WM_SYNC_TASK_STARTED); });
    EXPECT_EQ(mgr->startSync({task}, 0), E_SYNC_BUSY);
    EXPECT_EQ(mgr->startPreview(&main, {task}), E_SYNC_BUSY);
    EXPECT_EQ(static_cast<std::uint32_t>(E_SYNC_BUSY), 0x800700AAu);
    // The worker is waited for, serving messages: its last messages arrive meanwhile.
    EXPECT_EQ(mgr->uninitialize(), S_OK);
    // Nothing is pumped between uninitialize and these checks, so the last messages must have been
    // delivered before it returned.
    EXPECT_TRUE(journal.saw("row", WM_SYNC_TASK_FINISHED));
    EXPECT_TRUE(journal.saw("main", WM_SYNC_RUN_FINISHED));
    EXPECT_EQ(pauseEvent(), nullptr);
    ASSERT_EQ(mgr->initialize(&main), S_OK);
    // Without the hook the next listing is a real one; with it, the new run would block again.
    factory.prepare = nullptr;
    ASSERT_EQ(mgr->startSync({task}, 0), S_OK);
    // Removes the end message of the first run, which runToEnd would otherwise take for the end of
    // this one.
    journal.clear();
    runToEnd();
    EXPECT_EQ(runResult(), 1u);
    EXPECT_EQ(testenv::readText(dir("t/f.txt")), "f");
}

TEST_F(SyncManagerRun, DestroyingTheManagerDuringARunStopsAndJoinsTheWorker) {
    TestRow row("row", journal);
    writeFile(dir("s/f.txt"), "f");
    testenv::makeDirs(dir("t"));
    auto cancelled = std::make_shared<platform::sync::ManualResetEvent>();
    factory.prepare = [cancelled](HookedDataIO& io) {
        io.beforeList = [cancelled](const std::u16string&) -> HRESULT {
            cancelled->wait();
            return S_CANCELLED_LISTING;
        };
        io.onCancelEnum = [cancelled] { cancelled->set(); };
    };
    ASSERT_EQ(mgr->startSync({makeTask(1, "gone", dir("s"), dir("t"), &row)}, 0), S_OK);
    pumpUntil([&] { return journal.saw("row", WM_SYNC_TASK_STARTED); });
    // The destructor has to cancel the listing, wait for the worker and deliver its last messages:
    // the checks below pump nothing. The row and the main window are still alive at this point.
    mgr.reset();
    EXPECT_TRUE(journal.saw("main", WM_SYNC_RUN_FINISHED));
    EXPECT_FALSE(testenv::exists(dir("t/f.txt")));
}

// A format from an edited language file is used only if its placeholders fit the one number passed
// to it. "Fehler 0x%08X" fits and gives "Fehler 0x80070003". "Fehler %s bei %d" would read the
// error code as a pointer to text, so the built-in English format is used in its place.
TEST(SyncManagerTexts, AnErrorFormatWithOtherPlaceholdersIsReplacedByTheBuiltInOne) {
    for (const char* edited : {"Fehler %s bei %d", "Fehler 0x%08X"}) {
        SCOPED_TRACE(edited);
        testenv::ScopedHome home;
        testenv::TempDir program, data;
        CIniFileMgr* ini = CIniFileMgr::getInstance();
        // The ini manager is a single shared object that outlives this test, so its program folder
        // is put back at the end of each pass.
        const std::u16string savedFolder = ini->programFolder();
        ini->setProgramFolder(u16(program.path()));
        ini->setLanguage(kLangEnglishUS);
        ASSERT_EQ(initUIStringTable(false, u""), S_OK);
        // The language file says something else for the error format.
        const std::string file = program / "UIStrings/ENG.ini";
        // The file is UTF-16 with the low byte first. Reading starts at 2 to skip the byte order
        // mark, and the mark is written again in front of the changed text.
        std::vector<std::uint8_t> bytes = testenv::readBytes(file);
        std::u16string text;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        const std::u16string from = u"Unexpected Error! Error Code = 0x%08X";
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::u16string::npos);
        text.replace(at, from.size(), u16(edited));
        std::vector<std::uint8_t> out{0xFF, 0xFE};
        for (char16_t c : text) {
            out.push_back(static_cast<std::uint8_t>(c));
            out.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        testenv::writeBytes(file, out);

        Journal journal;
        TestWindow main("main", journal);
        TestRow row("row", journal);
        {
            // The inner scope destroys the manager before the log is read, and before the windows
            // it posts to go away.
            CSyncManager mgr;
            ASSERT_EQ(mgr.initialize(&main), S_OK);
            // Folder 1 is missing: the task fails with a code written through the format.
            ASSERT_EQ(mgr.startSync({makeTask(1, "t", data / "missing", data.path(), &row)}, 0), S_OK);
            pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
        }
        ini->setProgramFolder(savedFolder);
        std::string log = testenv::readText(home.dataHome() + "/BRIMVALE/Duvanel/2.0/Logs/0001/DuvaLog_0001.log");
        const bool accepted = std::string(edited).find("%s") == std::string::npos;
        EXPECT_NE(log.find(accepted ? "Fehler 0x80070003" : "Unexpected Error! Error Code = 0x80070003"),
                  std::string::npos)
            << log;
    }
}
