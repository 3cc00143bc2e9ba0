/*
 * Turns the bytes of an INI file into UTF-16 text and back. Decoding looks for a byte-order mark,
 * then tries UTF-8, and falls back on Latin-1; encoding follows the encoding noted then, so that
 * field and `tail` must be kept for the same bytes to come back.
 */
#include "platform/ini/IniCodec.h"

#include "platform/text/Utf.h"

namespace platform::ini {

namespace {

constexpr std::string_view kUtf16Bom = "\xFF\xFE";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// fromUtf8 turns bytes that are not UTF-8 into lone surrogates U+DC80..U+DCFF.
bool hasEscapedBytes(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // A proper pair is skipped whole, because its second half may lie in the escape range too:
        // U+1F480 is D83D DC80 and valid text.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (c >= 0xDC80 && c <= 0xDCFF) return true;
    }
    return false;
}

} // namespace

IniText decodeIni(std::string_view bytes) {
    IniText out;
    if (bytes.substr(0, 2) == kUtf16Bom) {
        out.encoding = IniEncoding::Utf16Le;
        std::string_view body = bytes.substr(2);
        out.text.reserve(body.size() / 2);
        // The low byte comes first. The casts keep bytes from 0x80 up from being sign-extended
        // over the high byte.
        for (std::size_t i = 0; i + 1 < body.size(); i += 2)
            out.text += static_cast<char16_t>(static_cast<unsigned char>(body[i]) |
                                              (static_cast<unsigned char>(body[i + 1]) << 8));
        if (body.size() % 2) out.tail = body.substr(body.size() - 1);
        return out;
    }
    if (bytes.substr(0, 3) == kUtf8Bom) {
        out.encoding = IniEncoding::Utf8Bom;
        out.text = fromUtf8(bytes.substr(3));
        return out;
    }
    out.text = fromUtf8(bytes);
    out.encoding = IniEncoding::Utf8;
    // One invalid byte makes the whole file Latin-1: a lone E9 becomes U+00E9 instead of U+DCE9.
    if (hasEscapedBytes(out.text)) {
        out.encoding = IniEncoding::Latin1;
        out.text.clear();
        for (unsigned char b : bytes) out.text += static_cast<char16_t>(b);
    }
    return out;
}

std::string encodeIni(const IniText& in) {
    std::string out;
    switch (in.encoding) {
    case IniEncoding::Utf16Le:
        out.reserve(2 + in.text.size() * 2 + in.tail.size());
        out += kUtf16Bom;
        for (char16_t c : in.text) {
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
        out += in.tail;
        break;
    case IniEncoding::Utf8Bom:
        out = std::string(kUtf8Bom) + toUtf8(in.text);
        break;
    case IniEncoding::Utf8:
        out = toUtf8(in.text);
        break;
    case IniEncoding::Latin1:
        toLatin1(in.text, out);
        break;
    }
    return out;
}

} // namespace platform::ini
