/*
 * Forks a child that takes on the account, runs the work there and reports back through its exit
 * status, which the parent waits for and turns into an HRESULT. What the work changes in memory
 * stays in the child, so any detail of a failure has to be printed there.
 */
#include "cleanup/AsUser.h"

#include <cerrno>
#include <cstdio>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kOk = 0, kFailed = 1, kNoIdentity = 2;

bool becomeUser(const LocalUser& user) {
    if (::geteuid() != 0 || user.uid == 0) return true;
    gid_t gid = user.gid;
    // Groups first, user last: once setuid has given up root, setgroups and setgid would be
    // refused.
    if (::setgroups(1, &gid) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) return false;
    // No way back: a half-dropped identity must not go on.
    return ::getuid() == user.uid && ::geteuid() == user.uid && ::setuid(0) != 0;
}

} // namespace

HRESULT runAsUser(const LocalUser& user, const std::function<HRESULT()>& work) {
    std::fflush(nullptr);  // nothing buffered may be written twice
    pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "Could not start the work for %s (error %d)\n", user.name.c_str(), errno);
        return E_FAIL;
    }
    if (pid == 0) {
        // Keeps this value when the account could not be taken on, and then the work is not run at
        // all.
        int rc = kNoIdentity;
        if (becomeUser(user)) rc = SUCCEEDED(work()) ? kOk : kFailed;
        // _exit does not flush stdio, so what the child printed must be written out here.
        std::fflush(nullptr);
        ::_exit(rc);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status) && WEXITSTATUS(status) == kOk) return S_OK;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kFailed) return E_FAIL;
    std::fprintf(stderr, "Could not act as %s\n", user.name.c_str());
    return E_FAIL;
}
