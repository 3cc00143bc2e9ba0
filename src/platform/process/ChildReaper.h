#pragma once
// The children a program started and has not yet reaped. Only those ids are waited for, so a
// library's own children are never taken from it.
#include <cstddef>
#include <functional>
#include <sys/types.h>
#include <vector>

namespace platform::process {

class ChildReaper {
public:
    // `ended`, when given, is told the child's wait status once it is collected (-1 when
    // someone else collected it).
    void add(pid_t pid, std::function<void(int status)> ended = {});
    // Collects every child that has ended, without waiting; returns how many were collected.
    std::size_t reap();
    std::size_t running() const { return children_.size(); }

private:
    struct Child {
        pid_t pid;
        std::function<void(int)> ended;
    };
    std::vector<Child> children_;
};

} // namespace platform::process
