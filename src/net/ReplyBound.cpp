/*
 * Turns physical memory into a byte budget for lists, and cuts a 64-bit bound down to a length
 * that a package may have.
 */
#include "net/ReplyBound.h"

#include <unistd.h>

#include <algorithm>

#include "wire/Package.h"

namespace reply_bound {

std::uint64_t defaultListBudget() {
    constexpr std::uint64_t kLeast = 64u << 20;
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return kLeast;
    // With 8 GiB of memory this gives 2 GiB; below 256 MiB the floor of 64 MiB wins.
    return std::max(kLeast, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 4);
}

std::uint32_t replyLength(std::uint64_t bound) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bound, kMaxPackagePayload));
}

} // namespace reply_bound
