/*
 * Starts real child processes and checks what reaches them, what their exit leaves behind and how
 * a program name is looked up. A recorder script writes its arguments, signal mask, descriptor
 * probe and session to files, which the test reads only after waiting for the child. The reaper
 * tests hand pids from spawnProgram to a ChildReaper and poll reap() until running() falls, so no
 * other code may collect those children first. The lookup test changes PATH and the working
 * folder, both shared by the whole process.
 */
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/error/HResult.h"
#include "platform/process/ChildReaper.h"
#include "platform/process/FindProgram.h"
#include "platform/process/Spawn.h"
#include "support/TestEnv.h"

using namespace platform::process;

namespace {

// A child that records its arguments, whether descriptor $FD_PROBE is open in it, its blocked
// signals and its session, then exits.
const char* kRecorder = R"(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a"; done > "$REC.args"
if [ -e "/proc/$$/fd/$FD_PROBE" ]; then echo open; else echo closed; fi > "$REC.fd"
while IFS= read -r l; do case "$l" in SigBlk:*) printf '%s\n' "$l";; esac; done < /proc/$$/status > "$REC.sig"
cut -d' ' -f6 /proc/$$/stat > "$REC.sid"
)";

class SpawnTest : public ::testing::Test {
protected:
    testenv::TempDir dir;
    std::string script = dir / "recorder.sh";
    std::string rec = dir / "rec";

    void SetUp() override {
        testenv::writeText(script, kRecorder);
        ::chmod(script.c_str(), 0755);
    }

    // Collects the child, retrying when a signal interrupts the wait. A child killed by a signal
    // gives -1, which no exit code can equal.
    int waitFor(pid_t pid) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(SpawnTest, ArgumentsArriveAsGivenWithoutShellOrOurDescriptors) {
    // A descriptor without close-on-exec, as a careless library would leave one.
    int leaked = ::fcntl(::open("/dev/null", O_RDONLY), F_DUPFD, 50);
    ASSERT_GE(leaked, 50);
    // SIGTERM is blocked across the spawn so that an inherited mask would show: signal 15 is bit
    // 14, which would read 0000000000004000 instead of all zeros.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &old), 0);

    testenv::ScopedEnv env({{"REC", rec}, {"FD_PROBE", std::to_string(leaked)}});
    // The last three arguments would change if a shell parsed them: the semicolon would run touch,
    // $(id) would expand and the empty string would vanish. The recorder prints one line per
    // argument, so the empty one accounts for the last bare newline.
    std::vector<std::string> args = {"/sched", "7", "a b; touch " + dir / "pwned", "$(id)", ""};
    pid_t pid = -1;
    std::uint32_t err = spawnProgram(script, args, pid);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(leaked);
    // Checked only after the mask is restored and the descriptor closed, because a failing ASSERT
    // returns from the test at once.
    ASSERT_EQ(err, 0u);
    ASSERT_EQ(waitFor(pid), 0);

    EXPECT_EQ(testenv::readText(rec + ".args"), "/sched\n7\na b; touch " + dir / "pwned" + "\n$(id)\n\n");
    EXPECT_FALSE(testenv::exists(dir / "pwned"));
    EXPECT_EQ(testenv::readText(rec + ".fd"), "closed\n");
    EXPECT_EQ(testenv::readText(rec + ".sig"), "SigBlk:\t0000000000000000\n");
    // Field 6 of the child's /proc stat line is its session id; one that differs from ours means
    // the child does not run in our session.
    EXPECT_NE(testenv::readText(rec + ".sid"), std::to_string(::getsid(0)) + "\n");
}

TEST_F(SpawnTest, RefusesWhatCannotRun) {
    testenv::writeText(dir / "plain", "#!/bin/sh\n");
    ::chmod((dir / "plain").c_str(), 0644);
    struct Case {
        std::string program;
        std::uint32_t expected;
    } cases[] = {
        {"recorder.sh", win32::ERROR_INVALID_PARAMETER},  // relative: no search, no working folder guess
        {"", win32::ERROR_INVALID_PARAMETER},
        {dir / "missing", win32::ERROR_FILE_NOT_FOUND},
        {dir / "nofolder/missing", win32::ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        pid_t pid = 123;
        EXPECT_EQ(spawnProgram(c.program, {}, pid), c.expected) << c.program;
        EXPECT_EQ(pid, -1) << c.program;
    }
    // Even root needs an execute bit.
    pid_t pid = -1;
    EXPECT_EQ(spawnProgram(dir / "plain", {}, pid), win32::ERROR_ACCESS_DENIED);
}

TEST_F(SpawnTest, ReaperCollectsOnlyFinishedChildren) {
    // Opening a fifo for reading blocks until a writer opens it, so the second child cannot finish
    // before the test lets it.
    std::string gate = dir / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    testenv::writeText(dir / "wait.sh", "#!/bin/sh\nread x < \"$1\"\n");
    ::chmod((dir / "wait.sh").c_str(), 0755);

    ChildReaper reaper;
    pid_t quick = -1, blocked = -1;
    ASSERT_EQ(spawnProgram("/bin/true", {}, quick), 0u);
    ASSERT_EQ(spawnProgram(dir / "wait.sh", {gate}, blocked), 0u);
    reaper.add(quick);
    reaper.add(blocked);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reaper.running() == 2 && std::chrono::steady_clock::now() < deadline) {
        reaper.reap();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(reaper.running(), 1u);  // the quick one, without waiting for the blocked one
    EXPECT_EQ(::waitpid(quick, nullptr, WNOHANG), -1);  // already collected: no zombie left

    // This open waits in turn until the script has the fifo open for reading; the newline then
    // completes its read and it exits.
    int w = ::open(gate.c_str(), O_WRONLY);
    ASSERT_GE(w, 0);
    ASSERT_EQ(::write(w, "\n", 1), 1);
    ::close(w);
    while (reaper.running() == 1 && std::chrono::steady_clock::now() < deadline) {
        reaper.reap();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(reaper.running(), 0u);
}

TEST_F(SpawnTest, ReaperTellsEachChildsStatusOnce) {
    ChildReaper reaper;
    std::vector<std::pair<pid_t, int>> told;
    pid_t ok = -1, failed = -1;
    ASSERT_EQ(spawnProgram("/bin/true", {}, ok), 0u);
    ASSERT_EQ(spawnProgram("/bin/false", {}, failed), 0u);
    reaper.add(ok, [&](int status) { told.emplace_back(ok, status); });
    reaper.add(failed, [&](int status) { told.emplace_back(failed, status); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reaper.running() > 0 && std::chrono::steady_clock::now() < deadline) {
        reaper.reap();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more reap() after both have been told: a repeated callback would make the size 3 or
    // more.
    reaper.reap();
    ASSERT_EQ(told.size(), 2u);
    for (const auto& [pid, status] : told) {
        ASSERT_TRUE(WIFEXITED(status)) << pid;
        EXPECT_EQ(WEXITSTATUS(status), pid == ok ? 0 : 1);
    }
}

TEST_F(SpawnTest, FindProgramTakesTheFirstExecutableInTheAbsoluteFoldersOfThePath) {
    for (const char* folder : {"a", "b", "c", "d"}) ::mkdir((dir / folder).c_str(), 0755);
    auto program = [&](const std::string& path, mode_t mode) {
        testenv::writeText(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), mode);
    };
    program(dir / "a/opener", 0644);     // not executable
    ::mkdir((dir / "b/opener").c_str(), 0755);  // a folder
    program(dir / "c/opener", 0755);
    program(dir / "d/opener", 0755);
    // Relative and empty entries would let the working folder decide: they are passed over.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    program(dir / "opener", 0755);
    {
        // Traced in order: the empty entry, . and a are skipped as not absolute, the next folder
        // holds a file without execute permission, b/ holds a folder called opener, and c gives
        // the match before d is tried. The executable opener in the working folder would win if .
        // or an empty entry counted.
        testenv::ScopedEnv env({{"PATH", ":.:a:" + dir / "a" + ":" + dir / "b/" + ":" + dir / "c" + ":" + dir / "d"}});
        EXPECT_EQ(findProgram("opener"), dir / "c/opener");
        EXPECT_EQ(findProgram("missing"), "");
        EXPECT_EQ(findProgram("c/opener"), "");  // a name, never a path
        EXPECT_EQ(findProgram(""), "");
    }
    {
        testenv::ScopedEnv env({{"PATH", std::nullopt}});
        EXPECT_EQ(findProgram("opener"), "");
    }
    ASSERT_EQ(::chdir("/"), 0);
}

} // namespace
