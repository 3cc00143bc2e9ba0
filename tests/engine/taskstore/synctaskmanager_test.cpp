/*
 * Drives a CSyncTaskManager against real files under a per-test home and checks both its return
 * codes and what is left on disk. A store is initialized first, which creates the folders and the
 * task number counter; task files are then made through the store or written directly as
 * serialized bytes. The same executable also serves as the child process for the concurrency and
 * kill tests. Two hooks run during static initialization, look for an environment variable and, if
 * it is set, loop on saving or adding tasks until the process ends, so such a child does not reach
 * gtest.
 */
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <set>
#include <vector>

#include "common/ResultCodes.h"
#include "common/archive/Archive.h"
#include "common/archive/MemArchiveFile.h"
#include "engine/taskstore/SyncTask.h"
#include "engine/taskstore/SyncTaskManager.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

// POSIX leaves it to the program to declare environ. The spawning tests copy it so that a child
// gets the parent's environment plus one extra variable.
extern char** environ;

namespace {


// Gives a record the store accepts as it stands, so a test changes just the field it is about. A
// number of 0 must be replaced before the record is added, because addTask refuses it.
_DUVA_TASK_DATA makeTask(const std::u16string& name, std::uint32_t number) {
    _DUVA_TASK_DATA d;
    d.taskName = name;
    d.taskNo = number;
    d.folder1 = u"/data/one";
    d.folder2 = u"/data/two";
    d.direction = 1;
    d.dataType = 1;
    d.transferType = 1;
    d.folder1Kind = d.folder2Kind = 14;
    d.enabled = 1;
    return d;
}

// Produces the contents of a task file without a store, which lets a test plant a file whose
// stored name or number the store did not choose. The archive is closed before the bytes are
// taken, so that its output is complete.
std::vector<std::uint8_t> taskBytes(const _DUVA_TASK_DATA& d) {
    CMemArchiveFile file;
    CArchive ar(file, CArchive::store);
    CSyncTask task(d);
    EXPECT_EQ(task.Serialize(ar), S_OK);
    ar.Close();
    return file.bytes();
}

// Child mode: saves one task over and over, printing a line after each save, until killed.
int runSaveLoopIfAsked() {
    // An ordinary test run returns here at once. In a child the function does not return, and the
    // exit codes 2, 3 and 4 tell which step failed.
    if (!std::getenv("DUVA_TEST_SAVE_LOOP")) return 0;
    CSyncTaskManager store;
    if (FAILED(store.initialize())) std::_Exit(2);
    std::vector<_DUVA_TASK_DATA*> tasks;
    if (store.loadAllTasks(tasks) != S_OK) std::_Exit(3);
    // The parent test adds "Looped" before it spawns this process, so the lookup has a record to
    // find. The copy keeps the edits below apart from the store's own record until updateTask
    // takes them.
    _DUVA_TASK_DATA task = *store.findTask(u"Looped");
    for (std::uint32_t i = 0;; ++i) {
        task.itemsCompleted = i;
        // The length runs from 0 to 499 and drops back to 0 at i = 500, so a long file is also
        // replaced by a much shorter one.
        task.options.patternList = std::u16string(i % 500, u'x');  // the file grows and shrinks
        if (FAILED(store.updateTask(u"Looped", task))) std::_Exit(4);
        std::printf("saved %u\n", i);
        // Stdout is a pipe here and would be fully buffered. Without the flush the parent, which
        // counts lines, would see the saves late and in blocks.
        std::fflush(stdout);
    }
}
// The initializer is there for its side effect: it runs before main, and so before gtest can start
// a test in the child.
const int saveLoopHook = runSaveLoopIfAsked();

// Child mode: adds tasks named <prefix><i> as a window would, taking each number from the
// counter and taking a fresh one when another process got there first.
constexpr int kAddsPerProcess = 100;
// Returns 0 when the variable is unset; otherwise it adds its tasks and leaves through _Exit. The
// prefix keeps the names of two processes apart, so a clash between them can only be about the
// number.
int runAddLoopIfAsked() {
    const char* prefix = std::getenv("DUVA_TEST_ADD_LOOP");
    if (!prefix) return 0;
    CSyncTaskManager store;
    if (FAILED(store.initialize())) std::_Exit(2);
    for (int i = 0; i < kAddsPerProcess; ++i) {
        // Prefix "a" gives the names a0 to a99. The 0 is a placeholder that the loop below
        // overwrites before the first add.
        _DUVA_TASK_DATA task = makeTask(platform::fromUtf8(prefix + std::to_string(i)), 0);
        HRESULT hr;
        do {
            // Reading the counter and adding are two separate steps, so another process can use
            // the number in between. The number is therefore read again on each retry; repeating
            // the add with the old one would fail the same way.
            std::int32_t number = 0;
            if (FAILED(store.getCurrentTaskNo(number))) std::_Exit(3);
            task.taskNo = static_cast<std::uint32_t>(number);
            hr = store.addTask(task);
        } while (hr == E_ALREADY_EXISTS);
        if (FAILED(hr)) std::_Exit(4);
    }
    // Leaves during static initialization, so main does not run and no tests start inside the
    // child.
    std::_Exit(0);
}
const int addLoopHook = runAddLoopIfAsked();

// Gtest builds a new fixture object for each test, so each gets its own home member. The path
// helpers spell out the on-disk layout independently of the store, so a change of layout there
// shows up as a failure here.
class SyncTaskManagerTest : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    std::string settings() const { return home.dataHome() + "/BRIMVALE/Duvanel/2.0"; }
    std::string tasksDir() const { return settings() + "/Tasks"; }
    std::string taskFile(const std::string& name) const { return tasksDir() + "/" + name + ".tsk"; }
    std::string snapshot(const std::string& name) const { return settings() + "/SnapShots/" + name + ".ssf"; }
    std::string counter() const { return tasksDir() + "/TaskNo.ini"; }
    // Reads the ini file directly rather than asking a store. The default of -1 cannot be mistaken
    // for a valid number, since those start at 1.
    int currentNo() const {
        return platform::ini::getInt(counter(), u"TaskNo", u"CurrentNo", -1);
    }
    // Loads through a store of its own, so the result comes from the file and not from records the
    // store under test holds in memory. It uses EXPECT because gtest's ASSERT macros need a
    // function that returns void.
    _DUVA_TASK_DATA loadFile(const std::string& path) {
        CSyncTaskManager store;
        EXPECT_EQ(store.initialize(), S_OK);
        _DUVA_TASK_DATA d;
        EXPECT_EQ(store.loadTask(platform::fromUtf8(path), d), S_OK);
        return d;
    }
};

} // namespace

TEST_F(SyncTaskManagerTest, FirstStartCreatesTheFoldersAndCounter) {
    CSyncTaskManager store;
    ASSERT_EQ(store.initialize(), S_OK);
    struct stat st {};
    EXPECT_EQ(::stat(tasksDir().c_str(), &st), 0);
    EXPECT_EQ(::stat((settings() + "/SnapShots").c_str(), &st), 0);
    EXPECT_EQ(currentNo(), 1);
    std::int32_t n = 0;
    EXPECT_EQ(store.getCurrentTaskNo(n), S_OK);
    EXPECT_EQ(n, 1);
}

// Covers zero, a negative number, text that is no number, and an empty value. The rounds share one
// home, so each one overwrites the counter that the round before repaired.
TEST_F(SyncTaskManagerTest, ABrokenCounterIsResetAtStart) {
    for (const char* value : {"0", "-4", "abc", ""}) {
        testenv::makeDirs(tasksDir());
        ASSERT_EQ(platform::ini::writeString(counter(), u"TaskNo", std::u16string_view(u"CurrentNo"),
                                             std::u16string_view(platform::fromUtf8(value))),
                  0u);
        CSyncTaskManager store;
        std::int32_t n = 0;
        ASSERT_EQ(store.initialize(), S_OK);
        EXPECT_EQ(store.getCurrentTaskNo(n), S_OK) << value;
        EXPECT_EQ(n, 1) << value;
    }
}

TEST_F(SyncTaskManagerTest, AddEditRenameRemoveOnDisk) {
    CSyncTaskManager store;
    ASSERT_EQ(store.initialize(), S_OK);
    std::int32_t n = 0;
    ASSERT_EQ(store.getCurrentTaskNo(n), S_OK);

    _DUVA_TASK_DATA task = makeTask(u"Photos", static_cast<std::uint32_t>(n));
    ASSERT_EQ(store.addTask(task), S_OK);
    // Adding a task moves the counter one past its number: with n = 1 the file now says 2.
    EXPECT_EQ(currentNo(), n + 1);
    EXPECT_EQ(loadFile(taskFile("Photos")), task);

    // Edit without a new name: the file is rewritten in place.
    task.folder2 = u"/backup/photos";
    task.itemsCompleted = 12;
    ASSERT_EQ(store.updateTask(u"Photos", task), S_OK);
    EXPECT_EQ(loadFile(taskFile("Photos")), task);

    // Edit with a new name: the files follow, the snapshot file with them.
    testenv::writeText(snapshot("Photos"), "snap");
    // The first argument of updateTask is the name the task is known by, and the record carries
    // the name it should have. A difference between the two makes the edit a rename.
    task.taskName = u"Pictures";
    ASSERT_EQ(store.updateTask(u"Photos", task), S_OK);
    EXPECT_FALSE(testenv::exists(taskFile("Photos")));
    EXPECT_FALSE(testenv::exists(snapshot("Photos")));
    EXPECT_EQ(testenv::readText(snapshot("Pictures")), "snap");
    EXPECT_EQ(loadFile(taskFile("Pictures")), task);
    EXPECT_EQ(store.findTask(u"Photos"), nullptr);
    ASSERT_NE(store.findTask(u"Pictures"), nullptr);
    EXPECT_EQ(*store.findTask(u"Pictures"), task);

    ASSERT_EQ(store.removeTask(u"Pictures"), S_OK);
    EXPECT_FALSE(testenv::exists(taskFile("Pictures")));
    EXPECT_FALSE(testenv::exists(snapshot("Pictures")));
    EXPECT_EQ(store.findTask(u"Pictures"), nullptr);
    EXPECT_EQ(store.removeTask(u"Pictures"), E_FAIL);

    // Nothing else is left in the task folder but the counter.
    std::vector<_DUVA_TASK_DATA*> tasks;
    CSyncTaskManager again;
    ASSERT_EQ(again.initialize(), S_OK);
    // S_FALSE is a success code, so an empty folder does not trip a FAILED check; callers that
    // need tasks must compare with S_OK.
    EXPECT_EQ(again.loadAllTasks(tasks), S_FALSE);
    EXPECT_TRUE(tasks.empty());
}

TEST_F(SyncTaskManagerTest, RenameToItsOwnNameChangesNothingAndUnknownNamesFail) {
    CSyncTaskManager store;
    ASSERT_EQ(store.initialize(), S_OK);
    ASSERT_EQ(store.addTask(makeTask(u"Same", 1)), S_OK);
    // The whole file is compared byte for byte, which also catches a rewrite that would still load
    // as an equal task.
    auto before = testenv::readBytes(taskFile("Same"));
    EXPECT_EQ(store.renameTask(u"Same", u"Same"), S_OK);
    EXPECT_EQ(testenv::readBytes(taskFile("Same")), before);
    EXPECT_EQ(store.renameTask(u"Other", u"New"), E_FAIL);
    EXPECT_EQ(store.removeTask(u"Other"), E_FAIL);
    EXPECT_TRUE(testenv::exists(taskFile("Same")));
}

TEST_F(SyncTaskManagerTest, LoadSortsByNumberAndKeysByFileName) {
    CSyncTaskManager store;
    ASSERT_EQ(store.initialize(), S_OK);
    // The numbers 7, 2 and 5 are out of step with the file names, so neither name order nor
    // creation order would give the expected 2, 5, 7.
    testenv::writeBytes(taskFile("a"), taskBytes(makeTask(u"a", 7)));
    testenv::writeBytes(taskFile("b"), taskBytes(makeTask(u"b", 2)));
    // Stored under another name: known by the file name, so it can be edited and removed.
    testenv::writeBytes(taskFile("c"), taskBytes(makeTask(u"stored name", 5)));
    testenv::writeText(tasksDir() + "/notes.txt", "not a task");

    std::vector<_DUVA_TASK_DATA*> tasks;
    ASSERT_EQ(store.loadAllTasks(tasks), S_OK);
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[0]->taskNo, 2u);
    EXPECT_EQ(tasks[1]->taskNo, 5u);
    EXPECT_EQ(tasks[2]->taskNo, 7u);
    EXPECT_EQ(tasks[1]->taskName, u"c");
    // This compares addresses: the list filled by loadAllTasks points at the store's own records,
    // and findTask returns the same one. That is why the edit below works on a copy.
    EXPECT_EQ(store.findTask(u"c"), tasks[1]);

    _DUVA_TASK_DATA edited = *tasks[1];
    edited.enabled = 0;
    ASSERT_EQ(store.updateTask(u"c", edited), S_OK);
    EXPECT_EQ(loadFile(taskFile("c")).enabled, 0u);
    EXPECT_EQ(loadFile(taskFile("c")).taskName, u"c");
    ASSERT_EQ(store.removeTask(u"c"), S_OK);
    EXPECT_FALSE(testenv::exists(taskFile("c")));
}

TEST_F(SyncTaskManagerTest, AStoredNameCannotSteerSavesOutOfTheTaskFolder) {
    CSyncTaskManager store;
    ASSERT_EQ(store.initialize(), S_OK);
    // The record carries a path as its name. Loading replaces that with the file name "evil", and
    // the save that follows is keyed by it.
    testenv::writeBytes(taskFile("evil"), taskBytes(makeTask(u"../../escaped", 3)));
    std::vector<_DUVA_TASK_DATA*> tasks;
    ASSERT_EQ(store.loadAllTasks(tasks), S_OK);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->taskName, u"evil");
    ASSERT_EQ(store.saveTaskToFile(*tasks[0]), S_OK);
    EXPECT_FALSE(testenv::exists(settings() + "/escaped.tsk"));
    EXPECT_FALSE(testenv::exists(home.dataHome() + "/BRIMVALE/escaped.tsk"));

    _DUVA_TASK_DATA bad = makeTask(u"a/b", 9);
    // The three refused names are one with a separator, the parent folder "..", and one with a
    // control character: the literal holds a tab followed by "here".
    EXPECT_EQ(store.addTask(bad), E_INVALIDARG);
    EXPECT_EQ(store.renameTask(u"evil", u".."), E_INVALIDARG);
    EXPECT_EQ(store.renameTask(u"evil", u"tab\there"), E_INVALIDARG);
    EXPECT_TRUE(testenv::exists(taskFile("evil")));
}

// Pins three outcomes of loadAllTasks: S_FALSE when there is no task file, E_FAIL when there are
// files but none loads, and S_OK as soon as one does.
TEST_F(SyncTaskManagerTest, EmptyAndDamagedFolders) {
    CSyncTaskManager store;
    ASSERT_EQ(store.initialize(), S_OK);
    std::vector<_DUVA_TASK_DATA*> tasks;
    EXPECT_EQ(store.loadAllTasks(tasks), S_FALSE);

    testenv::writeText(taskFile("broken"), "this is not a task file");
    EXPECT_EQ(store.loadAllTasks(tasks), E_FAIL);
    EXPECT_TRUE(tasks.empty());

    // A damaged file is skipped and stays; the others load.
    testenv::writeBytes(taskFile("good"), taskBytes(makeTask(u"good", 4)));
    EXPECT_EQ(store.loadAllTasks(tasks), S_OK);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->taskName, u"good");
    EXPECT_TRUE(testenv::exists(taskFile("broken")));

    // A failed loadTask must leave the caller's record alone, so the record starts with a
    // recognizable name that is checked after the failure.
    _DUVA_TASK_DATA untouched = makeTask(u"keep", 1);
    EXPECT_EQ(store.loadTask(platform::fromUtf8(taskFile("broken")), untouched), E_TASK_NOT_TASK_FILE);
    EXPECT_EQ(untouched.taskName, u"keep");
    EXPECT_EQ(store.loadTask(platform::fromUtf8(taskFile("missing")), untouched), E_FILE_NOT_FOUND);
}

TEST_F(SyncTaskManagerTest, TheCounterNeverHandsOutANumberInUse) {
    {
        CSyncTaskManager store;
        ASSERT_EQ(store.initialize(), S_OK);
        testenv::writeBytes(taskFile("x"), taskBytes(makeTask(u"x", 3)));
        testenv::writeBytes(taskFile("y"), taskBytes(makeTask(u"y", 9)));
    }
    // The counter file was lost: it starts again at 1, and loading puts it past the tasks.
    ::unlink(counter().c_str());
    // The files were written behind the first store's back, so this one learns of numbers 3 and 9
    // only when it loads. Until then the counter is 1; afterwards it is 9 + 1 = 10.
    CSyncTaskManager store;
    ASSERT_EQ(store.initialize(), S_OK);
    EXPECT_EQ(currentNo(), 1);
    std::vector<_DUVA_TASK_DATA*> tasks;
    ASSERT_EQ(store.loadAllTasks(tasks), S_OK);
    EXPECT_EQ(currentNo(), 10);

    // A caller that adds a number below the counter does not move it back.
    ASSERT_EQ(store.addTask(makeTask(u"late", 4)), S_OK);
    // The counter only moves up: adding number 4 would call for 5, which is below 10, so 10 stays.
    // Adding number 10 then gives 11.
    EXPECT_EQ(currentNo(), 10);
    ASSERT_EQ(store.addTask(makeTask(u"next", 10)), S_OK);
    EXPECT_EQ(currentNo(), 11);
    EXPECT_EQ(store.addTask(makeTask(u"zero", 0)), E_TASK_BAD_COUNTER);
    EXPECT_FALSE(testenv::exists(taskFile("zero")));
    EXPECT_EQ(store.setCurrentTaskNo(0), E_INVALIDARG);
    EXPECT_EQ(currentNo(), 11);
}

TEST_F(SyncTaskManagerTest, AnAddIsRefusedWhenTheCounterCannotMove) {
    CSyncTaskManager store;
    ASSERT_EQ(store.initialize(), S_OK);
    // A folder in the counter's place: no counter can be written.
    ::unlink(counter().c_str());
    // A folder blocks the write whatever the user's permissions are. The add must then leave
    // neither a file nor a record, or a task would exist whose number could be handed out again.
    testenv::makeDirs(counter());
    EXPECT_EQ(store.addTask(makeTask(u"t", 1)), E_TASK_WRITE_COUNTER);
    EXPECT_FALSE(testenv::exists(taskFile("t")));
    EXPECT_EQ(store.findTask(u"t"), nullptr);
}

TEST_F(SyncTaskManagerTest, TwoProcessesAddingAtOnceNeverShareANumber) {
    {
        // Creates the folders and the counter before the children start, so both begin from the
        // same counter and compete for its numbers.
        CSyncTaskManager store;
        ASSERT_EQ(store.initialize(), S_OK);
    }
    std::string self = testenv::selfExe();
    std::vector<pid_t> children;
    for (const char* prefix : {"a", "b"}) {
        // The envp pointers lead into these strings, so the pointers are collected after the last
        // string is added; a growing vector would move its strings. Both vectors must live until
        // posix_spawn returns.
        std::vector<std::string> envStore;
        for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
        envStore.emplace_back(std::string("DUVA_TEST_ADD_LOOP=") + prefix);
        std::vector<char*> envp;
        for (auto& v : envStore) envp.push_back(v.data());
        envp.push_back(nullptr);
        char* argv[] = {self.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    CSyncTaskManager store;
    ASSERT_EQ(store.initialize(), S_OK);
    std::vector<_DUVA_TASK_DATA*> tasks;
    ASSERT_EQ(store.loadAllTasks(tasks), S_OK);
    ASSERT_EQ(tasks.size(), 2u * kAddsPerProcess);
    std::set<std::uint32_t> numbers;
    for (const _DUVA_TASK_DATA* t : tasks) numbers.insert(t->taskNo);
    EXPECT_EQ(numbers.size(), tasks.size()) << "two tasks share a number";
    // The set is ordered, so rbegin is the highest number. The test does not require the numbers
    // to be without gaps, only distinct and below the counter.
    EXPECT_EQ(currentNo(), static_cast<int>(*numbers.rbegin()) + 1);
}

// The counter file is made writable again without following a link in its place: a linked
// read-only counter is refused, and the file it points to stays as it is.
TEST_F(SyncTaskManagerTest, AReadOnlyCounterIsFixedButALinkedOneIsNotFollowed) {
    testenv::makeDirs(tasksDir());
    testenv::TempDir outside;
    // The value 0 is one that initialize has to repair, which forces it to attempt a write; a
    // valid counter might be left alone.
    testenv::writeText(outside / "victim.ini", "[TaskNo]\nCurrentNo=0\n");
    ASSERT_EQ(::chmod((outside / "victim.ini").c_str(), 0444), 0);
    ASSERT_EQ(::symlink((outside / "victim.ini").c_str(), counter().c_str()), 0);
    CSyncTaskManager store;
    EXPECT_EQ(store.initialize(), E_TASK_WRITE_COUNTER);
    struct stat st {};
    // stat follows links, but the path used here is the target's own, so the mode read is that of
    // the file outside.
    ASSERT_EQ(::stat((outside / "victim.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);   // the link's target keeps its mode
    EXPECT_EQ(testenv::readText(outside / "victim.ini"), "[TaskNo]\nCurrentNo=0\n");

    // A counter of its own that is read-only is made writable and repaired.
    ASSERT_EQ(::unlink(counter().c_str()), 0);
    testenv::writeText(counter(), "[TaskNo]\nCurrentNo=0\n");
    ASSERT_EQ(::chmod(counter().c_str(), 0444), 0);
    CSyncTaskManager again;
    ASSERT_EQ(again.initialize(), S_OK);
    EXPECT_EQ(currentNo(), 1);
}

TEST_F(SyncTaskManagerTest, AKilledSaveNeverLeavesATaskThatFailsToLoad) {
    {
        CSyncTaskManager store;
        ASSERT_EQ(store.initialize(), S_OK);
        ASSERT_EQ(store.addTask(makeTask(u"Looped", 1)), S_OK);
    }
    std::string self = testenv::selfExe();
    for (int round = 0; round < 20; ++round) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child's stdout becomes the write end of the pipe. The parent closes its own copy
        // after the spawn, so that read can report end of file if the child ends early.
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<std::string> envStore;
        for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
        envStore.emplace_back("DUVA_TEST_SAVE_LOOP=1");
        std::vector<char*> envp;
        for (auto& s : envStore) envp.push_back(s.data());
        envp.push_back(nullptr);
        char* argv[] = {self.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, self.c_str(), &fa, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);

        // Let it save a different number of times each round, then kill it mid-loop.
        int lines = 0;
        char c;
        // Round 0 waits for 1 line and round 19 for 1 + 19 * 7 = 134, so the kill lands at
        // different file sizes. The loop also ends when the pipe closes.
        while (lines < 1 + round * 7 && ::read(out[0], &c, 1) == 1) {
            if (c == '\n') ++lines;
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out[0]);
        // A child that exited with code 2, 3 or 4 was not killed in a save, so the round would
        // prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save loop ended by itself in round " << round;

        CSyncTaskManager store;
        ASSERT_EQ(store.initialize(), S_OK);
        std::vector<_DUVA_TASK_DATA*> tasks;
        ASSERT_EQ(store.loadAllTasks(tasks), S_OK) << "round " << round;
        // Exactly one task must load, so whatever an interrupted save leaves in the folder must
        // not count as a second task.
        ASSERT_EQ(tasks.size(), 1u) << "round " << round;
        EXPECT_EQ(tasks[0]->taskName, u"Looped");
        EXPECT_EQ(tasks[0]->taskNo, 1u);
    }
}

TEST_F(SyncTaskManagerTest, AnEditThatCannotBeWrittenLeavesTheStoredRecordAsItWas) {
    CSyncTaskManager store;
    ASSERT_EQ(store.initialize(), S_OK);
    ASSERT_EQ(store.addTask(makeTask(u"Kept", 1)), S_OK);
    // A folder in the file's place: the new file cannot be renamed over it.
    testenv::removeTree(taskFile("Kept"));
    // The file on disk becomes a folder that is not empty, while the store still holds the record
    // from the add. A rename cannot put a file over a folder, so the update fails at that step.
    testenv::makeDirs(taskFile("Kept") + "/inside");
    _DUVA_TASK_DATA edited = makeTask(u"Kept", 1);
    edited.folder2 = u"/elsewhere";
    EXPECT_TRUE(FAILED(store.updateTask(u"Kept", edited)));
    ASSERT_NE(store.findTask(u"Kept"), nullptr);
    // The record in memory must still say "/data/two"; otherwise the store would show an edit that
    // was not saved.
    EXPECT_EQ(store.findTask(u"Kept")->folder2, makeTask(u"Kept", 1).folder2);
}
