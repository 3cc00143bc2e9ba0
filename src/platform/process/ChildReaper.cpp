#include "platform/process/ChildReaper.h"

#include <cerrno>
#include <sys/wait.h>

namespace platform::process {

void ChildReaper::add(pid_t pid) {
    if (pid > 0) pids_.push_back(pid);
}

std::size_t ChildReaper::reap() {
    std::size_t collected = 0;
    for (auto it = pids_.begin(); it != pids_.end();) {
        int status = 0;
        pid_t r = ::waitpid(*it, &status, WNOHANG);
        if (r < 0 && errno == EINTR) continue;
        // ECHILD: someone else collected it; the id is no longer ours to keep.
        if (r == *it || (r < 0 && errno == ECHILD)) {
            it = pids_.erase(it);
            ++collected;
        } else {
            ++it;
        }
    }
    return collected;
}

} // namespace platform::process
