// DuvaUtil as its own process, on the offscreen platform, in a home and a program folder of the
// test's own: the command line, one interactive client per user with the running one activated,
// a scheduled start that runs its task and ends by itself (and tells the open client), the
// UI-string file and the display.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>

#include "common/records/TaskData.h"
#include "engine/taskstore/SyncTaskManager.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"
#include "support/XDisplay.h"
#include "ui/core/LayoutMetrics.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kGuard = 90s;

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = kGuard) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class DuvaUtil : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    // The program in a folder of its own: its UI-string files are written beside it.
    testenv::TempDir program;
    testenv::TempDir data;
    testenv::ScopedEnv env{std::map<std::string, std::optional<std::string>>{
        {"QT_QPA_PLATFORM", "offscreen"},
        {"LANGUAGE", "C"},
        {"LC_ALL", "C"},
        {"DUVA_HKLM_DB", data / "registry.db"},
        {"DUVA_DEBUGGER_OUTPUT", std::nullopt}}};
    std::string exe = program / "DuvaUtil";
    std::vector<std::unique_ptr<testenv::ChildProcess>> children;

    void SetUp() override {
        // A hard link keeps the program's own path in the test's folder; the libraries beside it
        // are found from there.
        const std::string bin = testenv::binDir();
        ASSERT_EQ(::link((bin + "/DuvaUtil").c_str(), exe.c_str()), 0) << bin;
        for (const char* lib : {"libDuvaCommon.so", "libMevro.so", "libDorvik.so", "libDuvaMsgStore.so"})
            ASSERT_EQ(::symlink((bin + "/" + lib).c_str(), (program / lib).c_str()), 0) << lib;
    }

    // Starts the client with its log in <data>/<log>.log and its messages in <data>/<log>.err.
    // A client still running when the test ends is killed.
    testenv::ChildProcess& start(const std::vector<std::string>& args, const std::string& log,
                                 std::map<std::string, std::string> env = {}) {
        children.push_back(std::make_unique<testenv::ChildProcess>());
        testenv::ChildProcess& child = *children.back();
        env["DUVA_DEBUGGER_OUTPUT"] = data / (log + ".log");
        EXPECT_TRUE(child.start(exe, args, env, "/dev/null", data / (log + ".err")));
        return child;
    }
    // The exit code once the process ended by itself within the time; -1 when it still runs.
    static int waitExit(testenv::ChildProcess& child, std::chrono::seconds limit = kGuard) {
        const int status = child.wait(static_cast<int>(std::chrono::milliseconds(limit).count()));
        return status == testenv::ChildProcess::kStillRunning ? -1 : status;
    }
    std::string logOf(const std::string& log) const {
        return testenv::exists(data / (log + ".log")) ? testenv::readText(data / (log + ".log")) : std::string();
    }
    std::string errorsOf(const std::string& log) const { return testenv::readText(data / (log + ".err")); }
    bool logged(const std::string& log, const std::string& text) const {
        return logOf(log).find(text) != std::string::npos;
    }

    // Task `no` copies one file from s<no> to t<no>.
    void storeTask(std::uint32_t no, bool enabled = true) {
        const std::string n = std::to_string(no);
        testenv::makeDirs(data / ("s" + n));
        testenv::makeDirs(data / ("t" + n));
        testenv::writeText(data / ("s" + n + "/file.txt"), "text " + n);
        _DUVA_TASK_DATA t;
        t.taskNo = no;
        t.taskName = platform::fromUtf8("Task " + n);
        t.folder1 = platform::fromUtf8(data / ("s" + n));
        t.folder2 = platform::fromUtf8(data / ("t" + n));
        t.direction = SYNC_DIRECTION_1_TO_2;
        t.dataType = DATA_TYPE_FILE;
        t.transferType = TRANSFER_TYPE_LOCAL;
        t.enabled = enabled ? 1 : 0;
        t.useDefaultActions = 1;
        t.modifyTime = 1650000000;
        t.lastSyncTime = uiTimeNever();
        CSyncTaskManager store;
        ASSERT_EQ(store.initialize(), S_OK);
        ASSERT_EQ(store.addTask(t), S_OK);
    }
    bool copied(std::uint32_t no) const { return testenv::exists(data / ("t" + std::to_string(no) + "/file.txt")); }
};

} // namespace

TEST_F(DuvaUtil, TheLanguageOptionInCapitalsSelectsTheFileOfTheCodeAsGiven) {
    testenv::makeDirs(program / "UIStrings");
    testenv::writeText(program / "UIStrings/deu.ini", "[DLG_MAIN]\nDLG_MAIN_NAME=Duvanel (deu)\n");
    // "/sched 7" names no task: the client ends by itself once the texts are read.
    ASSERT_EQ(waitExit(start({"/LANG", "deu", "/sched", "7"}, "lang")), 0) << errorsOf("lang");
    EXPECT_TRUE(logged("lang", "UI strings: " + program / "UIStrings/deu.ini")) << logOf("lang");
    EXPECT_FALSE(testenv::exists(data / "t7"));

    // A code that is no short name is ignored, never used as a path: the default file is used
    // (and written from the built-in texts, as it is missing).
    ASSERT_EQ(waitExit(start({"/lang", "../../x", "/sched", "7"}, "bad")), 0) << errorsOf("bad");
    EXPECT_TRUE(logged("bad", "Language code ignored")) << logOf("bad");
    EXPECT_TRUE(logged("bad", "UI strings: " + program / "UIStrings/ENG.ini")) << logOf("bad");
    EXPECT_FALSE(logged("bad", "x.ini"));
}

TEST_F(DuvaUtil, UiStringsThatCannotBeHadEndTheStartWithTheMessageAndNotZero) {
    // Neither the file nor its built-in copy: a folder is where the file should be.
    testenv::makeDirs(program / "UIStrings/ENG.ini");
    const int code = waitExit(start({}, "unreadable"));
    EXPECT_GT(code, 0);
    EXPECT_NE(errorsOf("unreadable").find("Failed to load UI string table."), std::string::npos)
        << errorsOf("unreadable");
    EXPECT_FALSE(logged("unreadable", "UI strings:"));
}

TEST_F(DuvaUtil, ASecondInteractiveStartActivatesTheFirstAndEndsAndSchedWithLettersIsInteractive) {
    // "/sched abc" is no number: an interactive client, which holds the lock and listens.
    testenv::ChildProcess& first = start({"/sched", "abc"}, "first");
    ASSERT_TRUE(waitUntil([&] { return logged("first", "UI strings"); })) << errorsOf("first");
    testenv::ChildProcess& second = start({}, "second");
    EXPECT_EQ(waitExit(second), 0) << errorsOf("second");
    EXPECT_TRUE(waitUntil([&] { return logged("first", "Activated by a second start"); }, 30s)) << logOf("first");
    EXPECT_FALSE(logged("second", "UI strings"));  // it ended before its own window
    EXPECT_EQ(waitExit(first, 1s), -1);            // the first goes on
}

TEST_F(DuvaUtil, AScheduledStartRunsTheLaterTaskOfTwoAndEndsByItself) {
    storeTask(3);
    storeTask(7);
    ASSERT_EQ(waitExit(start({"/sched", "3", "/SCHED", "7"}, "sched")), 0) << errorsOf("sched") << logOf("sched");
    EXPECT_TRUE(copied(7));
    EXPECT_FALSE(copied(3));
}

TEST_F(DuvaUtil, AClientOpenWhileTheSchedulerRunsATaskTakesInThatRunsResult) {
    storeTask(7);
    testenv::ChildProcess& open = start({}, "open");
    // It listens once a second start has brought it to the front.
    ASSERT_TRUE(waitUntil([&] { return logged("open", "UI strings"); })) << errorsOf("open");
    ASSERT_EQ(waitExit(start({}, "front")), 0) << errorsOf("front");
    ASSERT_TRUE(waitUntil([&] { return logged("open", "Activated by a second start"); }, 30s)) << logOf("open");
    ASSERT_EQ(waitExit(start({"/sched", "7"}, "sched")), 0) << errorsOf("sched") << logOf("sched");
    EXPECT_TRUE(copied(7));
    EXPECT_TRUE(waitUntil([&] { return logged("open", "Task 7: a result stored by a scheduled run"); }, 30s))
        << logOf("open");
    EXPECT_EQ(waitExit(open, 1s), -1);
}

TEST_F(DuvaUtil, AScheduledStartOfADisabledTaskEndsWithoutARun) {
    storeTask(7, false);
    ASSERT_EQ(waitExit(start({"/sched", "7"}, "disabled")), 0) << errorsOf("disabled");
    EXPECT_FALSE(copied(7));
}

TEST_F(DuvaUtil, WithoutADisplayTheMessageNamesXvfbRunAndTheExitCodeIsNotZero) {
    const std::pair<const char*, std::optional<std::string>> displays[] = {{"none", std::nullopt},
                                                                          {"one that is not there", ":973"}};
    for (const auto& [what, display] : displays) {
        SCOPED_TRACE(what);
        testenv::ScopedEnv noDisplay(
            std::map<std::string, std::optional<std::string>>{{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", display}});
        const std::string log = display ? "unreachable" : "none";
        const int code = waitExit(start({}, log));
        EXPECT_GT(code, 0);
        EXPECT_NE(errorsOf(log).find("xvfb-run"), std::string::npos) << errorsOf(log);
        EXPECT_EQ(errorsOf(log).find("qt.qpa"), std::string::npos);
    }
}

TEST_F(DuvaUtil, TheMainWindowReachesTheScreenWhenTheWindowManagerDroppedItsMapRequest) {
    // A window manager that was starting when the window was shown: it had taken the requests
    // over and dropped the first one. The window must not stay unmapped for good.
    xtest::VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb here";
    xtest::DroppingManager manager(display.name());
    ASSERT_TRUE(manager.ok());
    xtest::Connection x(display.name());
    ASSERT_TRUE(x.ok());
    testenv::ChildProcess& client = start({}, "dropped", testenv::xcbEnvironment(display.name()));
    EXPECT_TRUE(waitUntil([&] { return xtest::classViewable(x.get(), x.root(), "DuvaUtil"); }, 60s))
        << errorsOf("dropped") << logOf("dropped");
    EXPECT_GE(manager.dropped(), 1);
    EXPECT_TRUE(logged("dropped", "was not mapped: asking again")) << logOf("dropped");
    EXPECT_EQ(waitExit(client, 1s), -1);  // it goes on
}
