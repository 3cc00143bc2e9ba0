#pragma once
// The children a program started and has not yet reaped. Only those ids are waited for, so a
// library's own children are never taken from it.
#include <cstddef>
#include <sys/types.h>
#include <vector>

namespace platform::process {

class ChildReaper {
public:
    void add(pid_t pid);
    // Collects every child that has ended, without waiting; returns how many were collected.
    std::size_t reap();
    std::size_t running() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

} // namespace platform::process
