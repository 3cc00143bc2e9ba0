/*
 * Lifts the soft descriptor limit in one step. A failed raise leaves both results at the current
 * limit, a failed query leaves them untouched.
 */
#include "platform/process/OpenFileLimit.h"

#include <cerrno>
#include <sys/resource.h>

namespace platform::process {

int raiseOpenFileLimit(std::uint64_t& before, std::uint64_t& after) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return errno;
    before = after = limit.rlim_cur;
    if (limit.rlim_cur == limit.rlim_max) return 0;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return errno;
    after = limit.rlim_cur;
    return 0;
}

} // namespace platform::process
