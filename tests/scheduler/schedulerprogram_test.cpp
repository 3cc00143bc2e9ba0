// The real BrvSyncScheduler binary, run from a folder of its own beside a fake client.
#include <algorithm>
#include <chrono>
#include <functional>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "engine/schedule/SchedulerMessenger.h"
#include "engine/schedule/SchedulerWindow.h"
#include "platform/ini/IniFile.h"
#include "platform/ipc/ClassMessage.h"
#include "platform/ipc/ClassSocket.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Records each start as one line of bracketed arguments; waits on the fifo "hold" when there
// is one, then notes that it finished.
const char* kFakeClient = R"(#!/bin/sh
d=$(dirname "$0")
printf '[%s]' "$@" >> "$d/calls"
echo >> "$d/calls"
if [ -p "$d/hold" ]; then read x < "$d/hold"; echo done >> "$d/finished"; fi
)";

bool waitUntil(const std::function<bool()>& done, int seconds = 60) {
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string today(int offsetDays = 0) {
    std::time_t now = std::time(nullptr) + offsetDays * 86400L;
    std::tm t{};
    localtime_r(&now, &t);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &t);
    return buf;
}

class SchedulerProgramTest : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    testenv::TempDir inst;
    std::string exe = inst / "BrvSyncScheduler";
    std::string logFile = inst / "dbg.txt";
    std::string schedule = home.dataHome() + "/BRIMVALE/Duvanel/2.0/Tasks/Scheduler.ini";
    std::vector<pid_t> running;

    void SetUp() override {
        for (const char* name : {"BrvSyncScheduler", "libDuvaCommon.so"}) {
            std::string to = inst / name;
            testenv::writeBytes(to, testenv::readBytes(testenv::binDir() + "/" + name));
            ASSERT_EQ(::chmod(to.c_str(), 0755), 0);
        }
        testenv::writeText(inst / "DuvaUtil", kFakeClient);
        ASSERT_EQ(::chmod((inst / "DuvaUtil").c_str(), 0755), 0);
        testenv::writeText(inst / "evil", "#!/bin/sh\necho ran > \"$(dirname \"$0\")/evil-ran\"\n");
        ASSERT_EQ(::chmod((inst / "evil").c_str(), 0755), 0);
        testenv::writeText(inst / "LogSettings.ini",
                           "[LOG]\nDestination=3\nLevel=3\nLogFile=" + logFile + "\n");
        testenv::makeDirs(home.dataHome() + "/BRIMVALE/Duvanel/2.0/Tasks");
    }
    void TearDown() override {
        for (pid_t pid : running) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (testenv::exists(inst / "hold")) {
            int fd = ::open((inst / "hold").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                [[maybe_unused]] auto n = ::write(fd, "\n", 1);
                ::close(fd);
            }
        }
    }

    pid_t start() {
        char* argv[] = {exe.data(), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
        if (pid > 0) running.push_back(pid);
        return pid;
    }
    // Exit code of `pid` once it ended within the time, else -1.
    int waitExit(pid_t pid, int seconds = 30) {
        int status = 0;
        bool ended = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, seconds);
        if (!ended) return -1;
        running.erase(std::remove(running.begin(), running.end(), pid), running.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
    }
    bool answers() {
        return platform::ipc::sendClassMessage(kSchedulerWindowClass, kSchedulerReloadMessage, 5000) == 0;
    }
    bool waitAnswering() { return waitUntil([&] { return answers(); }); }
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        std::string text = testenv::readText(inst / "calls");
        for (std::size_t p = 0, e; (e = text.find('\n', p)) != std::string::npos; p = e + 1)
            out.push_back(text.substr(p, e - p));
        return out;
    }
    std::u16string lastAction(int task) {
        return platform::ini::readString(schedule, u"Task_" + std::u16string(1, char16_t(u'0' + task)), u"LastActionTime")
            .value_or(u"");
    }
    // Task 7 once a day, last run yesterday; the file names another program, which must not run.
    void writeDueTask() {
        testenv::writeText(schedule, "[General]\nMaxTaskNO=7\n[Task_7]\nTaskNo=7\nTaskEnable=1\nActionOnceADay=1\n"
                                     "DayInterval=1\nActionTimeInday=09:00:00\nStartDate=20200101\nAppPath=" +
                                         inst / "evil" + "\nAppParam=/sched 99\nLastActionTime=" + today(-1) +
                                         " 20:00:00\n");
    }
    std::string socketPath() {
        return platform::ipc::classSocketPath(home.runtimeDir(), kSchedulerWindowClass);
    }
};

TEST_F(SchedulerProgramTest, StartsTheClientBesideItOnceAndRecordsTheStart) {
    writeDueTask();
    pid_t pid = start();
    ASSERT_TRUE(waitUntil([&] { return !calls().empty() && lastAction(7).substr(0, 8) == platform::fromUtf8(today()); }))
        << "no start within a minute";
    EXPECT_EQ(calls(), std::vector<std::string>{"[/sched][7]"});
    EXPECT_EQ(lastAction(7).size(), 17u);
    EXPECT_FALSE(testenv::exists(inst / "evil-ran"));
    std::string log = testenv::readText(logFile);
    EXPECT_NE(log.find("Scheduler Triggered: Task 7, Time "), std::string::npos) << log;
    EXPECT_NE(log.find("Command: " + inst / "DuvaUtil" + "   /sched 7"), std::string::npos) << log;

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitExit(pid), 0);
    EXPECT_FALSE(testenv::exists(socketPath()));
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(SchedulerProgramTest, ASecondInstanceEndsAtOnce) {
    pid_t first = start();
    ASSERT_TRUE(waitAnswering());
    pid_t second = start();
    EXPECT_EQ(waitExit(second), 0);
    // The first one still owns the window.
    EXPECT_TRUE(answers());
    ASSERT_EQ(::kill(first, SIGINT), 0);
    EXPECT_EQ(waitExit(first), 0);
}

TEST_F(SchedulerProgramTest, RestartsWhileAStartedClientStillRuns) {
    ASSERT_EQ(::mkfifo((inst / "hold").c_str(), 0600), 0);
    writeDueTask();
    pid_t first = start();
    ASSERT_TRUE(waitUntil([&] { return !calls().empty(); })) << "no start within a minute";
    ASSERT_EQ(::kill(first, SIGTERM), 0);
    ASSERT_EQ(waitExit(first), 0);
    EXPECT_FALSE(testenv::exists(inst / "finished"));  // the client is still waiting

    // Nothing of the first scheduler lives on in its client: a new one takes over.
    pid_t second = start();
    EXPECT_TRUE(waitAnswering());
    EXPECT_EQ(::kill(second, 0), 0);

    int fd = ::open((inst / "hold").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "\n", 1), 1);
    ::close(fd);
    EXPECT_TRUE(waitUntil([&] { return testenv::exists(inst / "finished"); }));
    ASSERT_EQ(::kill(second, SIGTERM), 0);
    EXPECT_EQ(waitExit(second), 0);
}

TEST_F(SchedulerProgramTest, TheReloadMessageReturnsOnceTheFileIsRead) {
    pid_t pid = start();
    ASSERT_TRUE(waitAnswering());
    EXPECT_NE(testenv::readText(logFile).find("Valid tasks number: 0 "), std::string::npos);

    // Two tasks that are not due: run today already.
    std::string text = "[General]\nMaxTaskNO=2\n";
    for (int n : {1, 2})
        text += "[Task_" + std::to_string(n) + "]\nTaskNo=" + std::to_string(n) +
                "\nTaskEnable=1\nActionOnceADay=1\nDayInterval=1\nActionTimeInday=09:00:00\nStartDate=20200101\n"
                "AppParam=/sched " + std::to_string(n) + "\nLastActionTime=" + today() + " 00:00:00\n";
    testenv::writeText(schedule, text);
    CSchedulerMessenger().scheduleChanged();
    std::string log = testenv::readText(logFile);
    EXPECT_NE(log.find("Valid tasks number: 2 "), std::string::npos) << log;

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitExit(pid), 0);
    // No scheduler: the client's message goes nowhere and returns.
    CSchedulerMessenger().scheduleChanged();
}

// A MaxTaskNO at the top of its range is no count to walk; senders that connect and say
// nothing hold up neither a reload nor an end. Guard times are generous: the faults they catch
// took minutes (a number loop) or two seconds per silent sender.
TEST_F(SchedulerProgramTest, AHugeMaxTaskNoAndSilentSendersHoldNothingUp) {
    testenv::writeText(schedule, "[General]\nMaxTaskNO=2147483647\n[Task_7]\nTaskNo=7\nTaskEnable=1\n"
                                 "ActionOnceADay=1\nDayInterval=1\nActionTimeInday=09:00:00\nStartDate=20200101\n"
                                 "AppParam=/sched 7\nLastActionTime=" + today() + " 00:00:00\n");
    const auto started = Clock::now();
    pid_t pid = start();
    ASSERT_TRUE(waitUntil([&] { return answers(); }, 5)) << "no answer within 5 s";
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    EXPECT_NE(testenv::readText(logFile).find("Valid tasks number: 1 "), std::string::npos);

    std::vector<int> silent;
    for (int i = 0; i < 50; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        socklen_t len = 0;
        ASSERT_EQ(platform::ipc::socketAddress(socketPath(), addr, len), 0u);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len), 0);
        silent.push_back(fd);
    }
    const auto reload = Clock::now();
    EXPECT_TRUE(answers());
    EXPECT_LT(Clock::now() - reload, std::chrono::seconds(1));

    const auto stop = Clock::now();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitExit(pid, 5), 0);
    EXPECT_LT(Clock::now() - stop, std::chrono::seconds(5));
    for (int fd : silent) ::close(fd);
}

// An end asked for while a long schedule file is being read ends the program there.
TEST_F(SchedulerProgramTest, AnEndIsHonouredWhileTheFileIsRead) {
    std::string text = "[General]\nMaxTaskNO=100000\n";
    for (int n = 1; n <= 4000; ++n)
        text += "[Task_" + std::to_string(n) + "]\nTaskNo=" + std::to_string(n) +
                "\nTaskEnable=1\nActionOnceADay=1\nDayInterval=1\nActionTimeInday=09:00:00\nStartDate=20200101\n"
                "AppParam=/sched " + std::to_string(n) + "\nLastActionTime=" + today() + " 00:00:00\n";
    testenv::writeText(schedule, text);
    pid_t pid = start();
    // Its window's socket is made just before the reading starts (and after the signals are
    // caught), so the end comes while the reading goes on, however slow the start.
    ASSERT_TRUE(waitUntil([&] { return testenv::exists(socketPath()); }, 30));
    const auto stop = Clock::now();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // The log shows whether the reading was cut short; the bound on the wait only keeps a
    // loaded machine from failing the test.
    EXPECT_EQ(waitExit(pid, 20), 0);
    EXPECT_LT(Clock::now() - stop, std::chrono::seconds(20));
    EXPECT_EQ(testenv::readText(logFile).find("Valid tasks number"), std::string::npos) << "the reading was not cut short";
}

} // namespace
