/*
 * Runs one child process through posix_spawn and collects its end with waitpid. Starting stores
 * the pid; polling and waiting both reap the child, then set ended_ and keep its status, so later
 * calls answer from the stored value. Killing and signalling check the pid and ended_ first, so
 * nothing is sent to a pid already reaped, which the system may have given to another process.
 */
#include "support/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace testenv {

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        // SIGKILL cannot be caught, so this wait without a limit comes to an end, and it leaves no
        // zombie.
        wait();
    }
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& extraEnv, const std::string& stdoutPath,
                         const std::string& stderrPath) {
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        std::string kv(*e);
        auto eq = kv.find('=');
        // Replaced names are dropped here and added below, so no name stands in the list twice.
        if (eq != std::string::npos && extraEnv.count(kv.substr(0, eq))) continue;
        envStore.push_back(kv);
    }
    for (auto& [k, v] : extraEnv) envStore.push_back(k + "=" + v);
    std::vector<char*> envp;
    // Pointers are taken only once envStore is complete, as growing it could move the strings.
    for (auto& s : envStore) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStore) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The actions run in order, so descriptor 1 is already open when 2 is made a copy of it.
    if (stderrPath == stdoutPath)
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
    else
        posix_spawn_file_actions_addopen(&fa, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawn returns the error number itself; on failure the object stays as it was.
    if (rc != 0) return false;
    pid_ = pid;
    ended_ = false;
    return true;
}

bool ChildProcess::running() {
    if (pid_ <= 0 || ended_) return false;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        ended_ = true;
        status_ = status;
        return false;
    }
    return true;
}

int ChildProcess::wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ended_) {
        if (timeoutMs < 0) {
            int status = 0;
            pid_t r = ::waitpid(pid_, &status, 0);
            if (r == pid_) {
                ended_ = true;
                status_ = status;
            } else if (r < 0 && errno != EINTR) {
                return -1;
            }
            continue;
        }
        if (!running()) break;
        // Checked after the poll, so a limit of 0 still looks at the child once.
        if (std::chrono::steady_clock::now() >= deadline) return kStillRunning;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // An exit with 3 gives 3, a death by SIGKILL gives -9.
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) return -WTERMSIG(status_);
    return -1;
}

void ChildProcess::signal(int sig) const {
    if (pid_ > 0 && !ended_) ::kill(pid_, sig);
}

} // namespace testenv
