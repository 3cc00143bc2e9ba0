#pragma once
// Words for a log about named locks: which process holds one (the kernel's table of file locks
// names it, /proc/locks), and what keeps one from being made (its folder or a lock file that
// fails the checks of LockFolder.h, with owner and mode).
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::lock {

// A process that holds a lock, as far as this process may see it.
struct LockHolder {
    int pid = 0;
    bool userKnown = false;
    std::uint32_t uid = 0;
    std::string user;      // the account's name, else its number
    std::string program;   // the process's name; empty when it cannot be read
};

// Another process holding a lock on the file open at `fd`: its exclusive holder when it has
// one, else one of its shared holders. False when the table names none.
bool findLockHolder(int fd, LockHolder& out);

// "process 1234 (DVUServer) of user ann"; the parts that are not known are left out.
std::string describeHolder(const LockHolder& holder);

// Why the lock named `name` cannot be made, such as "the lock folder /tmp/x (owner ann, mode
// 0755) is not open to every user with the sticky bit"; empty when no fault is found.
std::string describeLockTrouble(std::u16string_view name);

} // namespace platform::lock
