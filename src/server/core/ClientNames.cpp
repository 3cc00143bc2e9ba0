/*
 * Checks names without keeping state: emptiness and length come first, then the single UTF-16
 * units, and the computer-name check adds path rules to the client-name one.
 */
#include "server/core/ClientNames.h"

#include "platform/path/Path.h"

namespace {

constexpr std::size_t kMaxClientName = 256;
constexpr std::size_t kMaxSizeName = 255;

bool isControl(char16_t c) { return c < 0x20 || c == 0x7F; }
bool isBidiControl(char16_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

} // namespace

// The limit counts UTF-16 units, so a character stored as a surrogate pair takes two: 128 of them
// fill the 256.
bool isAcceptableClientName(std::u16string_view name) {
    if (name.empty() || name.size() > kMaxClientName) return false;
    for (char16_t c : name)
        if (isControl(c) || isBidiControl(c)) return false;
    return true;
}

bool isAcceptableComputerName(std::u16string_view name) {
    return isAcceptableClientName(name) && platform::path::isPlainName(name) && name.find(u'\\') == std::u16string_view::npos;
}

bool isAcceptableSizeName(std::u16string_view name) {
    if (name.empty() || name.size() > kMaxSizeName || !platform::path::isPlainName(name)) return false;
    for (char16_t c : name)
        if (isControl(c) || c == u'\\') return false;
    return true;
}

bool isNullGuid(const GUID& guid) { return guid == GUID{}; }
