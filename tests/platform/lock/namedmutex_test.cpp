/*
 * Tests NamedMutex across handles, threads, processes and users, with lock folders redirected into
 * temporary ones. A name exists while some handle to it is open, and owning it is a separate state
 * kept by a Hold or by the creator's initial ownership. Other processes come in two ways: this
 * program started again with a role in its environment, which runs NamedMutexChild.Run, or a plain
 * fork that changes user and reports through pipes. The later tests check which folders and files
 * are refused, and what is said about them.
 */
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/error/HResult.h"
#include "platform/lock/LockFolder.h"
#include "platform/lock/LockReport.h"
#include "platform/lock/NamedMutex.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

// POSIX leaves it to the program to declare this; spawnChild copies it for the child.
extern char** environ;

using namespace platform::lock;

namespace {

// Gives each test its own home and its own folder for "Global\" names, so that locks of other
// tests or of real programs do not show up here.
class NamedMutexTest : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    testenv::TempDir shared;
    // Must stay below shared, because its initialiser uses that folder's path.
    testenv::ScopedEnv env{{{"DUVA_GLOBAL_LOCK_DIR", shared / "global"}}};

    // Returns the handle by value, so a caller that ignores the result closes it at the end of the
    // statement. Several tests use that to ask whether a name exists without keeping it alive.
    NamedMutex make(std::u16string_view name, bool* existed = nullptr, bool owner = false) {
        NamedMutex m;
        bool e = false;
        EXPECT_EQ(NamedMutex::create(name, owner, m, e), 0u);
        if (existed) *existed = e;
        return m;
    }
};

// Sorted names without "." and ".."; a folder that cannot be opened gives an empty list.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") out.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Uses lstat, so a link is judged itself and not its target. A path that cannot be examined gives
// 0.
mode_t modeOf(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Starts this program again as a child in `role` without waiting for it.
pid_t spawnChild(const std::string& role, const std::map<std::string, std::string>& extra) {
    // Owns the strings that envp points into. All of them are added before the first pointer is
    // taken, because a growing vector moves its strings and would leave earlier pointers dangling.
    std::vector<std::string> store;
    for (char** e = environ; *e; ++e) store.emplace_back(*e);
    store.push_back("LOCK_CHILD_ROLE=" + role);
    for (auto& [k, v] : extra) store.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : store) envp.push_back(s.data());
    // posix_spawn finds the end of the list by this null pointer.
    envp.push_back(nullptr);
    std::string exe = testenv::selfExe(), filter = "--gtest_filter=NamedMutexChild.Run";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return pid;
}

// Unlike spawnChild this waits for the end and returns the exit status, which is how a failed
// check inside the child reaches the calling test.
int runChild(const std::string& role, const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> env = extra;
    env["LOCK_CHILD_ROLE"] = role;
    return testenv::runProcess(testenv::selfExe(), {"--gtest_filter=NamedMutexChild.Run"}, env);
}

// Looks up to 3000 times with 10 ms between, so it gives up after about 30 seconds. The last look
// decides the result.
bool waitForFile(const std::string& path) {
    for (int i = 0; i < 3000 && !testenv::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return testenv::exists(path);
}

// Used both as user and as group number; the tests expect it to be reported under the name nobody.
constexpr uid_t kNobody = 65534;

// A child of this test process running as another user (its group of the same number, no
// others, umask 077). It tells the test what it finds, a line at a time, and can wait until the
// test releases it.
class OtherUser {
public:
    // The child's end of the two pipes: up_ carries lines to the test, down_ only tells it when to
    // go on.
    class Channel {
    public:
        // The text must not contain a line break itself, since next() would take it for two
        // answers.
        void say(const std::string& line) {
            const std::string text = line + "\n";
            ssize_t ignored = ::write(up_, text.data(), text.size());
            (void)ignored;
        }
        // Blocks until the test calls release() (or ends).
        void waitForRelease() {
            // Nothing is ever written to this pipe. The read returns 0 once the test has closed
            // the writing end, and that ends the wait.
            char c;
            while (::read(down_, &c, 1) > 0) {
            }
        }

    private:
        friend class OtherUser;
        int up_ = -1, down_ = -1;
    };

    // The child is a fork without exec, so body can use what it captured, but on copies: nothing
    // it changes reaches the test except through the channel.
    OtherUser(uid_t uid, const std::function<void(Channel&)>& body) {
        int up[2], down[2];
        // If this fails the object stays empty: next() gives an empty line and finish() gives -1.
        if (::pipe(up) != 0 || ::pipe(down) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            // The child has just closed its own copy of down[1]. Had it kept that,
            // waitForRelease() would wait for an end of file that cannot come.
            Channel channel;
            channel.up_ = up[1];
            channel.down_ = down[0];
            // The user is changed last, because after setuid the process no longer has the right
            // to change its groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
                channel.say("FAIL: could not become user " + std::to_string(uid));
                ::_exit(1);
            }
            ::umask(077);
            // The child ends with status 0 whatever body found, so tests must judge by the lines
            // it says. Leaving by _exit keeps it from running on into the rest of the test
            // program.
            body(channel);
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        // The parent has closed its copy of up[1]; otherwise next() would not see the end of the
        // output when the child exits.
        up_ = up[0];
        down_ = down[1];
    }
    ~OtherUser() {
        // Has to come before finish(), which would otherwise wait for a child that is itself
        // waiting for its release.
        release();
        finish();
        if (up_ >= 0) ::close(up_);
    }

    pid_t pid() const { return pid_; }
    // The child's next line; empty once it ended.
    std::string next() {
        // Reads one byte at a time, so nothing after the line break is taken and no buffer has to
        // be kept between calls. If the child ends in mid-line, the part read so far is returned.
        std::string line;
        char c;
        while (up_ >= 0 && ::read(up_, &c, 1) == 1) {
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }
    void release() {
        // Closing the pipe is the signal itself. Setting down_ to -1 lets the destructor call this
        // again without closing a reused descriptor.
        if (down_ >= 0) ::close(down_);
        down_ = -1;
    }
    // The child's exit status once it ended.
    int finish() {
        // A second call, such as the one from the destructor, gives -1 and does not wait.
        if (pid_ <= 0) return -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // A child ended by a signal gives 128 plus its number, so SIGKILL, which is 9, gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int up_ = -1, down_ = -1;
};

} // namespace

// The work of a child process; runs only when a test below starts this program again.
TEST(NamedMutexChild, Run) {
    // The role is absent in a normal run of the whole program, and then this test only skips.
    const char* role = std::getenv("LOCK_CHILD_ROLE");
    if (!role) GTEST_SKIP() << "a child of the tests below only";
    std::u16string name = platform::fromUtf8(std::getenv("LOCK_CHILD_NAME"));
    std::string r = role;
    NamedMutex m;
    bool existed = false;
    if (r == "probe") {
        // Reports what a second process sees: whether the name existed and whether it can own it.
        ASSERT_EQ(NamedMutex::create(name, false, m, existed), 0u);
        EXPECT_EQ(existed, std::string(std::getenv("LOCK_CHILD_EXISTED")) == "1");
        NamedMutex::Hold hold;
        // The expected status is passed as a number: 0 when the mutex should be free, 1460, the
        // value of ERROR_TIMEOUT, when someone holds it.
        EXPECT_EQ(m.tryWait(hold), std::stoul(std::getenv("LOCK_CHILD_WAIT")));
    } else if (r == "hold") {
        ASSERT_EQ(NamedMutex::create(name, true, m, existed), 0u);
        ASSERT_TRUE(m.ownsInitially());
        // Written only after ownership is confirmed, so a parent that sees the file knows the
        // mutex is held.
        testenv::writeText(std::getenv("LOCK_CHILD_READY"), "ready");
        for (;;) ::pause();  // until killed
    } else if (r == "count") {
        // Read, pause, write a counter file, only under the mutex.
        ASSERT_EQ(NamedMutex::create(name, false, m, existed), 0u);
        std::string file = std::getenv("LOCK_CHILD_FILE");
        for (int i = 0; i < 100; ++i) {
            NamedMutex::Hold hold;
            ASSERT_EQ(m.wait(hold, NamedMutex::kInfinite), 0u);
            int n = std::stoi(testenv::readText(file));
            // Giving up the processor between read and write makes a lost count likely if two
            // processes were ever inside together.
            std::this_thread::yield();
            testenv::writeText(file, std::to_string(n + 1));
        }
    } else {
        // A misspelled role must fail, or the parent would take the child's clean exit for a pass.
        FAIL() << "unknown role " << r;
    }
}

TEST_F(NamedMutexTest, ExistsWhileAnyHandleIsOpen) {
    // Starts as the opposite of what is expected, so a create that left it alone would be noticed.
    bool existed = true;
    NamedMutex first = make(u"Local\\DVU_TASK_Mutex_Task1", &existed);
    EXPECT_FALSE(existed);
    EXPECT_TRUE(first.isOpen());
    {
        // "Local\" and no prefix name the same per-user mutex.
        NamedMutex second = make(u"DVU_TASK_Mutex_Task1", &existed);
        EXPECT_TRUE(existed);
        NamedMutex other = make(u"Local\\DVU_TASK_Mutex_Task2", &existed);
        EXPECT_FALSE(existed);
    }
    // This handle closes at once, but first is still open, so the name lives on. After
    // first.close() the same call finds nothing and makes the name anew.
    make(u"Local\\DVU_TASK_Mutex_Task1", &existed);
    EXPECT_TRUE(existed);
    first.close();
    EXPECT_FALSE(first.isOpen());
    make(u"Local\\DVU_TASK_Mutex_Task1", &existed);
    EXPECT_FALSE(existed);

    NamedMutex m;
    EXPECT_EQ(NamedMutex::create(u"", false, m, existed), win32::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(NamedMutex::create(u"Local\\", false, m, existed), win32::ERROR_INVALID_PARAMETER);
    NamedMutex::Hold hold;
    // Both creates above failed, so m has no handle to wait on.
    EXPECT_EQ(m.tryWait(hold), win32::ERROR_INVALID_HANDLE);
}

TEST_F(NamedMutexTest, InitialOwnershipOnlyForTheCreator) {
    bool existed = true;
    NamedMutex a = make(u"BRIMVALE_Duvanel_v2_Mutex", &existed, true);
    EXPECT_FALSE(existed);
    EXPECT_TRUE(a.ownsInitially());
    // Asks for ownership as well, but the name already exists, so b gets a handle and no
    // ownership, without an error.
    NamedMutex b = make(u"BRIMVALE_Duvanel_v2_Mutex", &existed, true);
    EXPECT_TRUE(existed);
    EXPECT_FALSE(b.ownsInitially());
    NamedMutex::Hold hold;
    EXPECT_EQ(b.tryWait(hold), win32::ERROR_TIMEOUT);
    // Gives up ownership only; the handle of a stays open and is used again below.
    a.releaseInitialOwnership();
    EXPECT_EQ(b.tryWait(hold), 0u);
    EXPECT_TRUE(hold.held());
    NamedMutex::Hold again;
    // Now the roles are reversed: b owns through hold, so a waits its 20 ms in vain until hold is
    // released.
    EXPECT_EQ(a.wait(again, 20), win32::ERROR_TIMEOUT);
    EXPECT_EQ(b.wait(hold, 0), win32::ERROR_INVALID_PARAMETER);  // already owns
    hold.release();
    EXPECT_EQ(a.wait(again, 0), 0u);
}

TEST_F(NamedMutexTest, ThreadsOfOneProcessExcludeEachOther) {
    NamedMutex m = make(u"Local\\DVU_Reg_Access_Exclusive_Object");
    {
        NamedMutex::Hold mine;
        ASSERT_EQ(m.wait(mine, NamedMutex::kInfinite), 0u);
        std::uint32_t seen = 0;
        // The attempt goes through the same handle, so exclusion must work between threads and not
        // just between handles. Joining before seen is read makes the plain variable enough.
        std::thread([&] {
            NamedMutex::Hold theirs;
            seen = m.tryWait(theirs);
        }).join();
        EXPECT_EQ(seen, win32::ERROR_TIMEOUT);
    }

    // A read-pause-write counter shared by threads through one handle stays exact.
    constexpr int kThreads = 4, kEach = 200;
    // Atomic only to keep the accesses well defined. Load and store are separate steps, so two
    // threads inside at once could both read 5 and both write 6, and only the mutex prevents that.
    std::atomic<int> counter{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                NamedMutex::Hold hold;
                // Failures are counted instead of asserted, because an ASSERT in a thread would
                // only leave that thread's function.
                if (m.wait(hold, NamedMutex::kInfinite) != 0) {
                    ++failures;
                    continue;
                }
                int n = counter.load(std::memory_order_relaxed);
                std::this_thread::yield();
                counter.store(n + 1, std::memory_order_relaxed);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(counter.load(), kThreads * kEach);
}

TEST_F(NamedMutexTest, AnotherProcessSeesExistsAndOwnership) {
    const std::string name = "Local\\DVU_TASK_Mutex_Shared";
    // Nobody has the name open yet, so the child creates it itself and can own it.
    EXPECT_EQ(runChild("probe", {{"LOCK_CHILD_NAME", name}, {"LOCK_CHILD_EXISTED", "0"}, {"LOCK_CHILD_WAIT", "0"}}), 0);
    NamedMutex m = make(platform::fromUtf8(name));
    // The open handle makes the name exist, but it is not owned, so the child's attempt still
    // succeeds.
    EXPECT_EQ(runChild("probe", {{"LOCK_CHILD_NAME", name}, {"LOCK_CHILD_EXISTED", "1"}, {"LOCK_CHILD_WAIT", "0"}}), 0);
    NamedMutex::Hold hold;
    ASSERT_EQ(m.tryWait(hold), 0u);
    EXPECT_EQ(runChild("probe", {{"LOCK_CHILD_NAME", name}, {"LOCK_CHILD_EXISTED", "1"}, {"LOCK_CHILD_WAIT", "1460"}}), 0);
}

TEST_F(NamedMutexTest, ProcessesCountingUnderTheMutexLoseNothing) {
    std::string file = shared / "counter";
    testenv::writeText(file, "0");
    std::map<std::string, std::string> env{{"LOCK_CHILD_NAME", "Local\\DVU_Reg_Access_Exclusive_Object"},
                                           {"LOCK_CHILD_FILE", file}};
    // Starts at -1, so a child whose status was not stored does not count as a success.
    std::vector<int> status(4, -1);
    std::vector<std::thread> runners;
    // Each thread writes to its own slot of a vector whose size no longer changes, so they need no
    // lock among themselves.
    for (std::size_t p = 0; p < status.size(); ++p) runners.emplace_back([&, p] { status[p] = runChild("count", env); });
    for (auto& t : runners) t.join();
    for (int s : status) EXPECT_EQ(s, 0);
    // Four children of 100 rounds each; a smaller number means that two were inside at once.
    EXPECT_EQ(testenv::readText(file), "400");
}

TEST_F(NamedMutexTest, AKilledHolderReleasesAtOnce) {
    const std::string name = "BRIMVALE_Duvanel_V2_Scheduler_Mutex";
    std::string ready = shared / "ready";
    pid_t pid = spawnChild("hold", {{"LOCK_CHILD_NAME", name}, {"LOCK_CHILD_READY", ready}});
    ASSERT_GT(pid, 0);
    // From here to the kill, results are only stored. An ASSERT that returned early would leave
    // the child paused for good, with the mutex still held.
    bool up = waitForFile(ready);
    bool existed = false;
    NamedMutex m;
    std::uint32_t created = NamedMutex::create(platform::fromUtf8(name), false, m, existed);
    NamedMutex::Hold hold;
    std::uint32_t whileHeld = m.tryWait(hold);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(up);
    ASSERT_EQ(created, 0u);
    EXPECT_TRUE(existed);
    EXPECT_EQ(whileHeld, win32::ERROR_TIMEOUT);
    EXPECT_TRUE(WIFSIGNALED(status));
    // The holder had no chance to release anything, so this shows that ownership ends with the
    // process.
    EXPECT_EQ(m.wait(hold, 1000), 0u);
    // The dead process's handle is gone too: once ours closes, the name is free.
    hold.release();
    // Ours was the last handle, so the next create has to find the name unused.
    m.close();
    make(platform::fromUtf8(name), &existed);
    EXPECT_FALSE(existed);
}

TEST_F(NamedMutexTest, OddNamesStayInsideTheRuntimeFolderAsSeparateLocks) {
    // The pairs are close on purpose: "T/1" against "T%2F1", two different lone surrogates, and
    // two long names that differ only in their last character, which lies in the last folder
    // piece.
    const std::u16string names[] = {
        u"a/../b", u"../../outside", u"Local\\DVU_TASK_Mutex_T/1", u"DVU_TASK_Mutex_T%2F1", u".",
        u"x\xD800", u"x\xD801", u"DVU_TASK_Mutex_" + std::u16string(50, u'\u4e2d'),
        u"DVU_TASK_Mutex_" + std::u16string(49, u'\u4e2d') + u"\u4e2e",
    };
    std::vector<std::string> before = entries(home.home());
    std::vector<NamedMutex> handles;
    // Declared after handles, so the holds are released before the handles they came from are
    // closed.
    std::vector<NamedMutex::Hold> holds(std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        bool existed = true;
        handles.push_back(make(names[i], &existed));
        EXPECT_FALSE(existed) << i;
        // Each is a lock of its own: all can be owned at once.
        EXPECT_EQ(handles.back().tryWait(holds[i]), 0u) << i;
    }
    // A name with ".." must not have put anything into the home folder.
    EXPECT_EQ(entries(home.home()), before);
    // None of these names is global, so the shared folder must not even have been made.
    EXPECT_EQ(entries(shared.path()), std::vector<std::string>{});
    std::vector<std::string> files = entries(home.runtimeDir());
    EXPECT_NE(std::find(files.begin(), files.end(), "a%2F%2E%2E%2Fb.mutex"), files.end());
    EXPECT_NE(std::find(files.begin(), files.end(), "DVU_TASK_Mutex_T%2F1.owner"), files.end());
    // The name that already contained "%2F" has its % escaped to "%25", which keeps it apart from
    // the one with a real slash.
    EXPECT_NE(std::find(files.begin(), files.end(), "DVU_TASK_Mutex_T%252F1.owner"), files.end());
    for (const auto& f : files) {
        std::string path = home.runtimeDir() + "/" + f;
        // Per-user lock files must give no rights at all to group or others.
        EXPECT_EQ(modeOf(path) & 077, 0u) << f;
    }
}

TEST_F(NamedMutexTest, GlobalNamesUseTheSharedFolder) {
    bool existed = true;
    NamedMutex server = make(u"Global\\BRIMVALE_Kavo_Server_Mutex", &existed, true);
    EXPECT_FALSE(existed);
    EXPECT_TRUE(server.ownsInitially());
    // The rest of the name is the same, but this one lives in the runtime folder and so finds
    // nothing there.
    make(u"Local\\BRIMVALE_Kavo_Server_Mutex", &existed);
    EXPECT_FALSE(existed);  // a different namespace
    std::string folder = shared / "global";
    // Every user may add files, while the sticky bit keeps them from removing or renaming those of
    // others.
    EXPECT_EQ(modeOf(folder), 01777u);
    EXPECT_EQ(modeOf(folder + "/BRIMVALE_Kavo_Server_Mutex.mutex"), 0644u);
    EXPECT_TRUE(testenv::exists(folder + "/BRIMVALE_Kavo_Server_Mutex.owner"));
}

TEST_F(NamedMutexTest, FoldersThatAreNotSafeAreRefused) {
    NamedMutex m;
    bool existed = false;
    // A runtime folder others can read.
    std::string open = shared / "open";
    ::mkdir(open.c_str(), 0700);
    ::chmod(open.c_str(), 0755);
    {
        // Lasts for this block only, so the later cases see the fixture's runtime folder again.
        testenv::ScopedEnv rt({{"XDG_RUNTIME_DIR", open}});
        EXPECT_EQ(NamedMutex::create(u"Local\\x", false, m, existed), win32::ERROR_ACCESS_DENIED);
    }
    // A link to a good shared folder; a shared folder of someone else's without the sticky bit
    // (one of our own would be repaired).
    std::string loose = shared / "loose", good = shared / "good", link = shared / "link";
    ::mkdir(good.c_str(), 0700);
    ::chmod(good.c_str(), 01777);
    ASSERT_EQ(::symlink(good.c_str(), link.c_str()), 0);
    std::vector<std::string> bad{link};
    ::mkdir(loose.c_str(), 0700);
    ::chmod(loose.c_str(), 0777);
    // Only root can give a folder away. Without root the list holds just the link, because a loose
    // folder of our own would be repaired.
    if (::geteuid() == 0 && ::chown(loose.c_str(), 65534, 65534) == 0) bad.push_back(loose);
    for (const auto& dir : bad) {
        testenv::ScopedEnv g({{"DUVA_GLOBAL_LOCK_DIR", dir}});
        EXPECT_EQ(NamedMutex::create(u"Global\\x", false, m, existed), win32::ERROR_ACCESS_DENIED) << dir;
        // Said with the folder's owner and mode.
        const std::string why = describeLockTrouble(u"Global\\x");
        // With position 0, rfind matches only at the start, so the message must begin with the
        // folder's path.
        EXPECT_EQ(why.rfind("the lock folder " + dir + " ", 0), 0u) << why;
        EXPECT_NE(why.find(dir == link ? "is a link (owner " : "(owner nobody, mode 0777) is not open to every user"),
                  std::string::npos)
            << why;
    }
    // Refusing must not change the mode of a folder that belongs to someone else.
    EXPECT_EQ(modeOf(loose), 0777u);
    // A lock file planted as a link to somebody's file.
    std::string victim = shared / "victim";
    testenv::writeText(victim, "keep");
    ::chmod(victim.c_str(), 0600);
    ASSERT_EQ(::symlink(victim.c_str(), (good + "/planted.mutex").c_str()), 0);
    {
        testenv::ScopedEnv g({{"DUVA_GLOBAL_LOCK_DIR", good}});
        EXPECT_EQ(NamedMutex::create(u"Global\\planted", false, m, existed), win32::ERROR_ACCESS_DENIED);
        // Succeeds in the same folder, so the refusal above was about the planted file and not
        // about the folder.
        EXPECT_EQ(NamedMutex::create(u"Global\\fine", false, m, existed), 0u);
    }
    // The target must be neither emptied nor given the mode of a lock file.
    EXPECT_EQ(testenv::readText(victim), "keep");
    EXPECT_EQ(modeOf(victim), 0600u);
}

TEST_F(NamedMutexTest, RuntimeFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
    std::string theirs = shared / "theirs";
    ::mkdir(theirs.c_str(), 0700);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    LockFd fd;
    EXPECT_EQ(openLockFolder(theirs, LockScope::User, fd), win32::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(fd.valid());
    // The same descriptor object is used after the failure, which must have left it ready for a
    // folder that is accepted.
    EXPECT_EQ(openLockFolder(home.runtimeDir(), LockScope::User, fd), 0u);
    EXPECT_TRUE(fd.valid());
}

// One server per machine, whoever starts it: the lock of a "Global\" name made by one user
// (with a umask that lets nobody else in) is found, waited for and named by another, both ways
// round, and its folder and files are open to every user from the start.
TEST_F(NamedMutexTest, EveryUserSharesTheMachineLockAndSeesWhoHoldsIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    // A folder like /tmp holds the shared one, which whoever comes first makes.
    ASSERT_EQ(::chmod(shared.path().c_str(), 0755), 0);
    const std::string tmp = shared / "tmp";
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    // Set in a second step, since the mode given to mkdir is cut by the umask.
    ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
    const std::u16string name = u"Global\\BRIMVALE_Kavo_Server_Mutex";
    // Under this umask a created folder or file gives nothing to others, so the 01777 and 0644
    // expected at the end can only come from modes set explicitly.
    const mode_t umaskBefore = ::umask(077);
    struct Order {
        const char* what;
        bool nobodyFirst;
    };
    for (const Order& order : {Order{"another user first", true}, Order{"root first", false}}) {
        SCOPED_TRACE(order.what);
        // A folder for each order, so the second round starts without the first one's files and
        // its creator really comes first.
        const std::string folder = tmp + (order.nobodyFirst ? "/by-nobody" : "/by-root");
        testenv::ScopedEnv g({{"DUVA_GLOBAL_LOCK_DIR", folder}});
        NamedMutex mine;
        bool existed = false;
        if (!order.nobodyFirst) {
            // Has to happen before the fork below, so that the other user finds the name existing
            // and owned.
            ASSERT_EQ(NamedMutex::create(name, true, mine, existed), 0u);
            ASSERT_TRUE(mine.ownsInitially());
        }
        OtherUser other(kNobody, [&](OtherUser::Channel& c) {
            NamedMutex m;
            bool e = false;
            const std::uint32_t err = NamedMutex::create(name, true, m, e);
            c.say("created " + std::to_string(err) + " existed " + std::to_string(e) + " owns " +
                  std::to_string(m.ownsInitially()));
            NamedMutex::Hold hold;
            // Waiting and asking for the owner make sense only where the name existed. As creator
            // the child owns it and reports just its first line.
            if (e) c.say("wait " + std::to_string(m.tryWait(hold)));
            LockHolder h;
            if (e && m.findOwner(h)) c.say("owner " + std::to_string(h.pid) + " " + describeHolder(h));
            c.say("done");
            c.waitForRelease();
        });
        std::vector<std::string> told;
        // Stops at "done" or at an empty line, which also means that the child ended early, so the
        // test cannot hang on it.
        for (std::string line = other.next(); !line.empty() && line != "done"; line = other.next()) told.push_back(line);
        if (order.nobodyFirst) {
            EXPECT_EQ(told, (std::vector<std::string>{"created 0 existed 0 owns 1"}));
            ASSERT_EQ(NamedMutex::create(name, true, mine, existed), 0u);
            EXPECT_TRUE(existed);
            EXPECT_FALSE(mine.ownsInitially());
            NamedMutex::Hold hold;
            EXPECT_EQ(mine.tryWait(hold), win32::ERROR_TIMEOUT);
            LockHolder h;
            ASSERT_TRUE(mine.findOwner(h));
            // The holder is found by the process number as seen here, which must be that of the
            // forked child.
            EXPECT_EQ(h.pid, other.pid());
            EXPECT_TRUE(h.userKnown);
            EXPECT_EQ(h.uid, kNobody);
            EXPECT_NE(describeHolder(h).find("process " + std::to_string(other.pid()) + " ("), std::string::npos);
            EXPECT_NE(describeHolder(h).find(" of user nobody"), std::string::npos) << describeHolder(h);
            // Once the other user's holder is gone, this one owns it.
            other.release();
            EXPECT_EQ(other.finish(), 0);
            // The child has been waited for, so its handle is gone; this same handle now gets the
            // mutex without being opened again.
            EXPECT_EQ(mine.wait(hold, 2000), 0u);
        } else {
            ASSERT_EQ(told.size(), 3u);
            EXPECT_EQ(told[0], "created 0 existed 1 owns 0");
            EXPECT_EQ(told[1], "wait 1460");
            const std::string self = std::to_string(::getpid());
            EXPECT_EQ(told[2].rfind("owner " + self + " process " + self + " (", 0), 0u) << told[2];
            // ") of user root" has 14 characters, so the comparison is with the end of the line.
            // Taking the smaller length keeps substr within a line that is shorter.
            EXPECT_EQ(told[2].substr(told[2].size() - std::min<std::size_t>(told[2].size(), 14)), ") of user root");
        }
        EXPECT_EQ(modeOf(folder), 01777u);
        for (const char* suffix : {".guard", ".mutex", ".owner"})
            EXPECT_EQ(modeOf(folder + "/BRIMVALE_Kavo_Server_Mutex" + suffix), 0644u) << suffix;
    }
    ::umask(umaskBefore);
}

// A lock file planted by someone: a second name of another file is refused and left as it was;
// one that its owner keeps from others is said to be so, with its owner and mode.
TEST_F(NamedMutexTest, APlantedLockFileIsRefusedAndSaidWhose) {
    const std::string folder = shared / "global";
    testenv::ScopedEnv g({{"DUVA_GLOBAL_LOCK_DIR", folder}});
    // Makes the shared folder, which has to exist before a file can be planted in it. The handle
    // itself closes at once.
    make(u"Global\\fine");
    const std::string victim = shared / "victim";
    testenv::writeText(victim, "keep");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    // A hard link is an ordinary file to lstat, so unlike a symbolic link it can only be told by
    // its count of names.
    ASSERT_EQ(::link(victim.c_str(), (folder + "/planted.mutex").c_str()), 0);
    NamedMutex m;
    bool existed = false;
    EXPECT_EQ(NamedMutex::create(u"Global\\planted", false, m, existed), win32::ERROR_ACCESS_DENIED);
    EXPECT_NE(describeLockTrouble(u"Global\\planted").find("the lock file " + folder + "/planted.mutex"), std::string::npos)
        << describeLockTrouble(u"Global\\planted");
    EXPECT_NE(describeLockTrouble(u"Global\\planted").find("has other names"), std::string::npos);
    // A name without trouble gives an empty text, even while another lock in the same folder is
    // refused.
    EXPECT_EQ(describeLockTrouble(u"Global\\fine"), "");
    EXPECT_EQ(testenv::readText(victim), "keep");
    EXPECT_EQ(modeOf(victim), 0600u);

    if (::geteuid() != 0) GTEST_SKIP() << "the rest needs root to run a child as another user";
    ASSERT_EQ(::chmod(shared.path().c_str(), 0755), 0);
    testenv::writeText(folder + "/closed.mutex", "");
    // Belongs to root with no rights for others, so the child running as another user cannot open
    // it.
    ASSERT_EQ(::chmod((folder + "/closed.mutex").c_str(), 0600), 0);
    OtherUser other(kNobody, [](OtherUser::Channel& c) {
        NamedMutex n;
        bool e = false;
        // The child reports the bare status and then the explanation, and the test reads them as
        // lines in this order.
        c.say(std::to_string(NamedMutex::create(u"Global\\closed", false, n, e)));
        c.say(describeLockTrouble(u"Global\\closed"));
    });
    EXPECT_EQ(other.next(), std::to_string(win32::ERROR_ACCESS_DENIED));
    const std::string why = other.next();
    EXPECT_NE(why.find("the lock file " + folder + "/closed.mutex (owner root, mode 0600) cannot be opened"),
              std::string::npos)
        << why;
    EXPECT_EQ(other.finish(), 0);
}
