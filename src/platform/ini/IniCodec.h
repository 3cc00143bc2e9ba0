#pragma once
// The byte forms of an INI file: UTF-16LE with byte-order mark, UTF-8 with or without one, and
// 8-bit (Latin-1) when the bytes are not valid UTF-8. Decoding and encoding again gives back the
// same bytes, so a rewrite changes only the lines it edits.
#include <string>
#include <string_view>

namespace platform::ini {

enum class IniEncoding { Utf16Le, Utf8Bom, Utf8, Latin1 };

struct IniText {
    IniEncoding encoding = IniEncoding::Utf16Le;
    std::u16string text;
    std::string tail;  // an odd last byte of a UTF-16 file, kept as it stands
};

IniText decodeIni(std::string_view bytes);
// Characters that an 8-bit file cannot hold are written as '?'.
std::string encodeIni(const IniText& text);

} // namespace platform::ini
