/*
 * Turns a lock's UTF-16 name into a scope and the file-name pieces that stand for it.
 * parseLockName takes the scope from the prefix; lockPathComponents passes what is left through
 * encodeLockName and cuts the result to length. This is pure string work with no shared state. An
 * empty name is not refused here, so callers have to check for an empty rest.
 */
#include "platform/lock/LockName.h"

namespace platform::lock {

namespace {

constexpr std::u16string_view kGlobal = u"Global\\";
constexpr std::u16string_view kLocal = u"Local\\";
constexpr char kHex[] = "0123456789ABCDEF";

bool plain(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'-';
}

void putByte(std::string& out, unsigned b) {
    out += '%';
    out += kHex[(b >> 4) & 0xF];
    out += kHex[b & 0xF];
}

void putCodePoint(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        putByte(out, cp);
    } else if (cp < 0x800) {
        putByte(out, 0xC0 | (cp >> 6));
        putByte(out, 0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        putByte(out, 0xE0 | (cp >> 12));
        putByte(out, 0x80 | ((cp >> 6) & 0x3F));
        putByte(out, 0x80 | (cp & 0x3F));
    } else {
        putByte(out, 0xF0 | (cp >> 18));
        putByte(out, 0x80 | ((cp >> 12) & 0x3F));
        putByte(out, 0x80 | ((cp >> 6) & 0x3F));
        putByte(out, 0x80 | (cp & 0x3F));
    }
}

} // namespace

// The match is case-sensitive and one prefix at most is removed: "Global\Local\x" gives Machine
// with the rest "Local\x", while "global\x" stays in User scope whole.
LockName parseLockName(std::u16string_view name) {
    LockName out;
    if (name.substr(0, kGlobal.size()) == kGlobal) {
        out.scope = LockScope::Machine;
        name.remove_prefix(kGlobal.size());
    } else if (name.substr(0, kLocal.size()) == kLocal) {
        name.remove_prefix(kLocal.size());
    }
    out.rest = std::u16string(name);
    return out;
}

std::string encodeLockName(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (plain(c)) {
            out += static_cast<char>(c);
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written "%F0%9F%98%80".
            char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            putCodePoint(out, cp);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A lone surrogate has no UTF-8 form; it gets an escape of its own.
            out += '~';
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
        } else {
            putCodePoint(out, c);
        }
    }
    return out;
}

std::vector<std::string> lockPathComponents(std::u16string_view rest) {
    std::string enc = encodeLockName(rest);
    std::vector<std::string> parts;
    // 450 encoded characters become folders of 200 and 200 (plus '+') and a stem of 50; exactly
    // 200 stay one piece. A cut may fall inside an escape, which is harmless because the pieces
    // are never decoded singly.
    while (enc.size() > kLockNamePiece) {
        parts.push_back(enc.substr(0, kLockNamePiece) + "+");
        enc.erase(0, kLockNamePiece);
    }
    parts.push_back(enc);
    return parts;
}

} // namespace platform::lock
