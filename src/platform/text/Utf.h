#pragma once
// Text conversion at the operating-system boundary. Inside the product text is UTF-16; file
// names, the environment and the console are UTF-8. Bytes that are not valid UTF-8 map to the
// lone surrogates U+DC80..U+DCFF and back, so every name on disk round-trips.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::u16string fromUtf8(std::string_view bytes);
// Lone surrogates U+DC80..U+DCFF become the byte they stand for; any other unpaired surrogate
// becomes U+FFFD, as it can name nothing on disk.
// The number of bytes toUtf8 gives for the text, without making them.
std::size_t utf8Length(std::u16string_view text);
std::string toUtf8(std::u16string_view text);

// Latin-1 / "ANSI" narrowing for 8-bit outputs: characters above U+00FF become '?'.
// Returns true when nothing had to be replaced.
bool toLatin1(std::u16string_view text, std::string& out);

// Length of a zero-terminated UTF-16 text, in code units.
std::size_t u16len(const char16_t* text);
// The text up to its first zero code unit.
std::u16string_view untilNul(std::u16string_view text);

// Case folding for the rules that compare "without regard to case" (INI and registry keys,
// mail folder names): ASCII, Latin-1, Greek and Cyrillic letters.
char16_t foldCase(char16_t c);
std::u16string foldCase(std::u16string_view text);
bool equalsNoCase(std::u16string_view a, std::u16string_view b);
int compareNoCase(std::u16string_view a, std::u16string_view b);

// UTF-16 from a plain ASCII literal, for our own short texts.
std::u16string ascii(std::string_view text);

} // namespace platform
