#pragma once
// Another process of ours holding a task's lock: the test program started again with a filter
// that runs only the holder below. It takes the lock, says so on its output, and keeps it
// until its input closes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/lock/NamedMutex.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

extern char** environ;

namespace synctest {

inline std::u16string taskLockName(const std::string& task) { return u"Local\\DVU_TASK_Mutex_" + platform::fromUtf8(task); }

class ChildLockHolder {
public:
    explicit ChildLockHolder(const std::string& task) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<std::string> envStore;
        for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
        envStore.push_back("SYNCTEST_CHILD=1");
        envStore.push_back("SYNCTEST_LOCK=" + task);
        std::vector<char*> envp;
        for (auto& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = testenv::selfExe();
        std::string filter = "--gtest_filter=SyncManagerChild.HoldTaskLock";
        char* argv[] = {self.data(), filter.data(), nullptr};
        const int rc = posix_spawn(&pid_, self.c_str(), &fa, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
        if (rc != 0) {
            ADD_FAILURE() << "spawn " << rc;
            pid_ = -1;
            return;
        }
        // Everything the child writes up to its mark.
        std::string seen;
        char c;
        while (seen.find("TASK-LOCK-HELD") == std::string::npos && ::read(fromChild_, &c, 1) == 1) seen.push_back(c);
        EXPECT_NE(seen.find("TASK-LOCK-HELD"), std::string::npos) << seen;
    }
    ~ChildLockHolder() {
        ::close(toChild_);
        ::close(fromChild_);
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

// The child's part: runs only in a process started by ChildLockHolder. Registered once per test
// program, however many of its files include this.
class HoldTaskLockChild : public ::testing::Test {
    void TestBody() override {
        const char* task = std::getenv("SYNCTEST_LOCK");
        if (!std::getenv("SYNCTEST_CHILD") || !task) GTEST_SKIP() << "helper of the lock tests";
        platform::lock::NamedMutex mutex;
        bool existed = false;
        ASSERT_EQ(platform::lock::NamedMutex::create(taskLockName(task), false, mutex, existed), 0u);
        std::printf("TASK-LOCK-HELD\n");
        std::fflush(stdout);
        char c;
        while (::read(0, &c, 1) == 1) {
        }
    }
};

inline ::testing::TestInfo* const kHoldTaskLockChild = ::testing::RegisterTest(
    "SyncManagerChild", "HoldTaskLock", nullptr, nullptr, __FILE__, __LINE__,
    []() -> ::testing::Test* { return new HoldTaskLockChild; });

} // namespace synctest
