#pragma once
// UTF-8 and UTF-16 forms of test data: the one pair the support namespaces hand on, so a file
// that takes in two of them (and the files of a folder, compiled together) sees one function.
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/text/Utf.h"

namespace testenv {

inline std::string u8(std::u16string_view s) { return platform::toUtf8(s); }
inline std::u16string u16(std::string_view s) { return platform::fromUtf8(s); }

// What becomes a text but gives no view of one (a record's path).
template <typename Text>
    requires(!std::is_convertible_v<const Text&, std::u16string_view> &&
             std::is_convertible_v<const Text&, std::u16string>)
std::string u8(const Text& text) {
    return platform::toUtf8(std::u16string(text));
}

} // namespace testenv
