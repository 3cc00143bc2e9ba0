#include "platform/process/ChildReaper.h"

#include <cerrno>
#include <sys/wait.h>
#include <utility>

namespace platform::process {

void ChildReaper::add(pid_t pid, std::function<void(int status)> ended) {
    if (pid > 0) children_.push_back({pid, std::move(ended)});
}

std::size_t ChildReaper::reap() {
    std::size_t collected = 0;
    std::vector<std::pair<std::function<void(int)>, int>> told;
    for (auto it = children_.begin(); it != children_.end();) {
        int status = 0;
        pid_t r = ::waitpid(it->pid, &status, WNOHANG);
        if (r < 0 && errno == EINTR) continue;
        // ECHILD: someone else collected it; the id is no longer ours to keep.
        if (r == it->pid || (r < 0 && errno == ECHILD)) {
            if (it->ended) told.emplace_back(std::move(it->ended), r == it->pid ? status : -1);
            it = children_.erase(it);
            ++collected;
        } else {
            ++it;
        }
    }
    // Told after the list is settled: a listener may start and add another child.
    for (auto& [ended, status] : told) ended(status);
    return collected;
}

} // namespace platform::process
