#pragma once
// A program of ours running beside the test: started with an argument list (no shell), our
// environment with some values replaced, standard input from /dev/null and its output into
// files, and waited for with a time limit. A child still running at the end of the scope is
// killed and reaped.
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testenv {

class ChildProcess {
public:
    // The exit status of wait() for a child that has not ended in time.
    static constexpr int kStillRunning = -10000;

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Output and errors are appended to the files (the same file for both is fine). False when
    // the program cannot be started.
    bool start(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& extraEnv, const std::string& stdoutPath,
               const std::string& stderrPath);
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // False once the child has ended (it is reaped then).
    bool running();
    // Its exit status, or -signal; kStillRunning when it did not end within `timeoutMs`
    // (negative: no limit).
    int wait(int timeoutMs = -1);
    void signal(int sig) const;

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

} // namespace testenv
