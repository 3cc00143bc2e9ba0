#include "platform/fs/KeepBothName.h"

#include "platform/text/Format.h"

namespace platform::fs {

namespace {

// Keep-both names stop here, so a full folder cannot keep a copy looking for a name forever.
constexpr unsigned kMaxKeepBothNumber = 999999;

} // namespace

std::u16string keepBothName(const std::u16string& target, unsigned number) {
    std::u16string suffix = platform::format(u" (%u)", number);
    std::size_t n = target.size();
    if (n >= 4 && target[n - 4] == u'.') return target.substr(0, n - 4) + suffix + target.substr(n - 4);
    return target + suffix;
}

CopyOptions keepBothOptions(const std::u16string& target) {
    CopyOptions options;
    options.replace = false;
    options.nextName = [&target](unsigned n) {
        return n > kMaxKeepBothNumber ? std::u16string() : keepBothName(target, n);
    };
    return options;
}

} // namespace platform::fs
