/*
 * Converts between UTF-8 and UTF-16 so that malformed input survives the trip: fromUtf8() turns
 * each byte outside a valid sequence into a lone unit in 0xDC80..0xDCFF, and toUtf8() turns such
 * units back into the same bytes. utf8Length() predicts the size of toUtf8()'s result. The rest
 * are small text helpers, among them case-blind comparison built on a folding that maps one unit
 * to one unit.
 */
#include "platform/text/Utf.h"

namespace platform {

namespace {

// Added to a stray byte: 0xFF becomes 0xDCFF. Valid UTF-8 cannot produce a lone low surrogate, so
// an escape is not confused with decoded text.
constexpr char16_t kEscapeBase = 0xDC00;

bool isCont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of a valid UTF-8 sequence at p, or 0 when the bytes there are not one.
std::size_t validSequence(const unsigned char* p, std::size_t left, char32_t& cp) {
    // Read without a check, so `left` must be at least 1; the loop in fromUtf8() ensures it.
    unsigned char b = p[0];
    if (b < 0x80) { cp = b; return 1; }
    // 0xC0 and 0xC1 are left out because they could begin only overlong forms. C3 A9 gives (3 <<
    // 6) | 0x29 = U+00E9.
    if (b >= 0xC2 && b <= 0xDF) {
        if (left < 2 || !isCont(p[1])) return 0;
        cp = ((b & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (left < 3 || !isCont(p[1]) || !isCont(p[2])) return 0;
        if (b == 0xE0 && p[1] < 0xA0) return 0;   // overlong
        if (b == 0xED && p[1] >= 0xA0) return 0;  // encoded surrogate
        cp = ((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (left < 4 || !isCont(p[1]) || !isCont(p[2]) || !isCont(p[3])) return 0;
        if (b == 0xF0 && p[1] < 0x90) return 0;   // overlong
        if (b == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
        cp = ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::u16string fromUtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0, n = bytes.size();
    while (i < n) {
        char32_t cp = 0;
        std::size_t len = validSequence(p + i, n - i, cp);
        if (len == 0) {
            // Stepping a single byte lets decoding pick up again at the next valid sequence: E2 82
            // 41 gives DCE2, DC82 and "A".
            out += static_cast<char16_t>(kEscapeBase + p[i]);  // p[i] >= 0x80 here
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper bits give D83D and whose lower ten bits give
            // DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

// The branches must stay in step with toUtf8(), or the predicted length no longer matches the
// bytes written.
std::size_t utf8Length(std::u16string_view text) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            bytes += 4;
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            bytes += 1;   // an escaped byte
        } else {
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;   // a lone surrogate is U+FFFD
        }
    }
    return bytes;
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3 / 2 + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // Pairs are tested before escapes, since the low half of a real pair can lie in the escape
        // range: U+10080 is D800 DC80 and must become four bytes, not a replacement character and
        // a raw 0x80.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            appendUtf8(out, cp);
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            out += static_cast<char>(c - kEscapeBase);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate that is neither paired nor an escape has no UTF-8 form.
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

// False means that at least one unit was replaced by '?'; a surrogate pair becomes two of them.
bool toLatin1(std::u16string_view text, std::string& out) {
    bool exact = true;
    out.clear();
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c <= 0xFF) {
            out += static_cast<char>(c);
        } else {
            out += '?';
            exact = false;
        }
    }
    return exact;
}

std::size_t u16len(const char16_t* text) {
    std::size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

// The result points into the caller's text and must not outlive it.
std::u16string_view untilNul(std::u16string_view text) {
    auto pos = text.find(u'\0');
    return pos == std::u16string_view::npos ? text : text.substr(0, pos);
}

// Folds to upper case for ASCII, Latin-1, Greek and Cyrillic letters; other units pass unchanged.
// 0xF7 is the division sign, which minus 32 would become the multiplication sign, and final sigma
// 0x3C2 has no capital 32 below it. 0x450..0x45F have their capitals 80 below.
char16_t foldCase(char16_t c) {
    if (c >= u'a' && c <= u'z') return c - 32;
    if (c < 0x80) return c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

std::u16string foldCase(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = foldCase(c);
    return out;
}

// Orders by folded unit value, not by language; when one text is a prefix of the other the shorter
// comes first, so "ab" sorts before "ABC".
int compareNoCase(std::u16string_view a, std::u16string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        char16_t x = foldCase(a[i]), y = foldCase(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool equalsNoCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && compareNoCase(a, b) == 0;
}

std::u16string ascii(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // Reading as unsigned char keeps a byte of 0x80 or more from being sign-extended; 0xE9 becomes
    // U+00E9.
    for (unsigned char c : text) out += static_cast<char16_t>(c);
    return out;
}

} // namespace platform
