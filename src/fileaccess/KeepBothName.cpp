/*
 * Builds a numbered name by text alone, asking no file system.
 */
#include "fileaccess/KeepBothName.h"

#include "platform/text/Format.h"

namespace dorvik {

std::u16string keepBothName(const std::u16string& target, unsigned number) {
    std::u16string suffix = platform::format(u" (%u)", number);
    std::size_t n = target.size();
    // Without the length check, n - 4 would wrap.
    if (n >= 4 && target[n - 4] == u'.') return target.substr(0, n - 4) + suffix + target.substr(n - 4);
    return target + suffix;
}

} // namespace dorvik
