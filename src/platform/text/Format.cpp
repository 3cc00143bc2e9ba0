/*
 * Renders printf-shaped texts from typed arguments. formatArgs() walks the format, parseSpec()
 * decodes each directive into a Spec, and the argument converts itself to what the conversion
 * letter asks for before pad() applies the width. placeholders() runs the same parser without
 * arguments, so hasPlaceholders() judges a text by the rules that formatting will follow.
 */
#include "platform/text/Format.h"

#include <cstdio>

#include "platform/text/Utf.h"

namespace platform {

// Text counts as 0 here, and a real loses its fraction: -2.7 gives -2.
long long FormatArg::asSigned() const {
    switch (kind_) {
    case Kind::Signed: return i_;
    case Kind::Unsigned: return static_cast<long long>(u_);
    case Kind::Real: return static_cast<long long>(d_);
    default: return 0;
    }
}

unsigned long long FormatArg::asUnsigned() const {
    switch (kind_) {
    case Kind::Signed: return static_cast<unsigned long long>(i_);
    case Kind::Unsigned: return u_;
    case Kind::Real: return static_cast<unsigned long long>(d_);
    default: return 0;
    }
}

double FormatArg::asReal() const {
    switch (kind_) {
    case Kind::Signed: return static_cast<double>(i_);
    case Kind::Unsigned: return static_cast<double>(u_);
    case Kind::Real: return d_;
    default: return 0;
    }
}

// Reals go through std::to_string and so show six decimals: 1.5 becomes "1.500000".
std::u16string FormatArg::asText() const {
    switch (kind_) {
    case Kind::Text16: return std::u16string(s16_);
    case Kind::Text8: return fromUtf8(s8_);
    case Kind::Signed: return ascii(std::to_string(i_));
    case Kind::Unsigned: return ascii(std::to_string(u_));
    case Kind::Real: return ascii(std::to_string(d_));
    }
    return {};
}

namespace {

// For width and precision, -1 means not given, which differs from an explicit precision of 0. The
// 32-bit default matters: without a length prefix formatInteger() cuts the argument to 32 bits,
// whatever its C++ type.
struct Spec {
    bool left = false, plus = false, space = false, zero = false, alt = false;
    int width = -1;
    int precision = -1;
    int lengthBits = 32;  // 16 for h, 64 for l/ll/I64/z
    char conv = 0;
};

// Parses the directive after '%' at fmt[pos]; returns the index past it, or npos when the
// text there is not a directive we know.
std::size_t parseSpec(std::u16string_view fmt, std::size_t pos, Spec& spec) {
    std::size_t i = pos;
    for (; i < fmt.size(); ++i) {
        char16_t c = fmt[i];
        if (c == u'-') spec.left = true;
        else if (c == u'+') spec.plus = true;
        else if (c == u' ') spec.space = true;
        else if (c == u'0') spec.zero = true;
        else if (c == u'#') spec.alt = true;
        else break;
    }
    // Digits stop adding up once v has reached 10000, so v stays below 100000 and cannot overflow,
    // yet the whole run of digits is still consumed. When there are no digits, `out` keeps its
    // former value.
    auto readNumber = [&](int& out) {
        int v = 0;
        bool any = false;
        while (i < fmt.size() && fmt[i] >= u'0' && fmt[i] <= u'9') {
            if (v < 10000) v = v * 10 + (fmt[i] - u'0');
            any = true;
            ++i;
        }
        if (any) out = v > 1024 ? 1024 : v;  // widths are ours; keep them sane anyway
        return any;
    };
    readNumber(spec.width);
    if (i < fmt.size() && fmt[i] == u'.') {
        ++i;
        // A '.' without digits means precision 0, so "%.s" prints no text.
        spec.precision = 0;
        readNumber(spec.precision);
    }
    if (i < fmt.size()) {
        if (fmt[i] == u'h') { spec.lengthBits = 16; ++i; }
        else if (fmt[i] == u'l') {
            spec.lengthBits = 64; ++i;
            if (i < fmt.size() && fmt[i] == u'l') ++i;
        } else if (fmt[i] == u'z') { spec.lengthBits = 64; ++i; }
        else if (fmt.substr(i, 3) == u"I64") { spec.lengthBits = 64; i += 3; }
    }
    // The text ended before a conversion letter, as in "50%".
    if (i >= fmt.size()) return std::u16string_view::npos;
    switch (fmt[i]) {
    case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
    case u'c': case u's': case u'S': case u'f': case u'%':
        spec.conv = static_cast<char>(fmt[i]);
        return i + 1;
    default:
        return std::u16string_view::npos;
    }
}

std::u16string pad(std::u16string body, const Spec& spec, bool numeric) {
    // Width is a minimum counted in UTF-16 units; longer text is never cut here.
    if (spec.width < 0 || static_cast<int>(body.size()) >= spec.width) return body;
    std::size_t fill = static_cast<std::size_t>(spec.width) - body.size();
    // '-' is tested first and therefore wins over '0'.
    if (spec.left) return body + std::u16string(fill, u' ');
    if (spec.zero && numeric) {
        // Zeros go between the sign or 0x prefix and the digits: at width 6 "-42" becomes
        // "-00042", and at width 8 "0x1f" becomes "0x00001f".
        std::size_t signEnd = 0;
        if (!body.empty() && (body[0] == u'-' || body[0] == u'+' || body[0] == u' ')) signEnd = 1;
        if (body.size() >= signEnd + 2 && body[signEnd] == u'0' &&
            (body[signEnd + 1] == u'x' || body[signEnd + 1] == u'X'))
            signEnd += 2;
        return body.substr(0, signEnd) + std::u16string(fill, u'0') + body.substr(signEnd);
    }
    return std::u16string(fill, u' ') + body;
}

std::u16string formatInteger(const Spec& spec, const FormatArg& arg) {
    std::string digits;
    std::string sign;
    unsigned long long u = arg.asUnsigned();
    // A negative int arrives sign-extended to 64 bits; the mask makes "%x" of -1 print ffffffff,
    // while "%llx" keeps all sixteen digits.
    if (spec.lengthBits == 32) u &= 0xFFFFFFFFull;
    if (spec.lengthBits == 16) u &= 0xFFFFull;
    char buf[32];
    switch (spec.conv) {
    case 'd': case 'i': {
        long long v = arg.asSigned();
        // Narrowing before the sign test lets the kept bits decide the sign: 4294967295 under "%d"
        // prints -1, and 40000 under "%hd" prints -25536.
        if (spec.lengthBits == 32) v = static_cast<int32_t>(static_cast<uint32_t>(v));
        if (spec.lengthBits == 16) v = static_cast<int16_t>(static_cast<uint16_t>(v));
        if (v < 0) {
            sign = "-";
            // The subtraction is done unsigned because the magnitude of the smallest long long
            // does not fit in a long long.
            std::snprintf(buf, sizeof buf, "%llu", 0ull - static_cast<unsigned long long>(v));
        } else {
            sign = spec.plus ? "+" : (spec.space ? " " : "");
            std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v));
        }
        break;
    }
    case 'u': std::snprintf(buf, sizeof buf, "%llu", u); break;
    case 'x': std::snprintf(buf, sizeof buf, "%llx", u); if (spec.alt && u) sign = "0x"; break;
    case 'X': std::snprintf(buf, sizeof buf, "%llX", u); if (spec.alt && u) sign = "0X"; break;
    case 'o': std::snprintf(buf, sizeof buf, "%llo", u); if (spec.alt && u) sign = "0"; break;
    default: buf[0] = 0;
    }
    digits = buf;
    // Precision is a minimum number of digits and the sign is not counted: "%.5d" of -42 gives
    // "-00042".
    if (spec.precision >= 0 && static_cast<int>(digits.size()) < spec.precision)
        digits.insert(0, static_cast<std::size_t>(spec.precision) - digits.size(), '0');
    Spec s = spec;
    // As in printf, a precision turns the '0' flag off for integers: "%08.3d" of 5 gives five
    // blanks and "005".
    if (spec.precision >= 0) s.zero = false;
    return pad(ascii(sign + digits), s, true);
}

} // namespace

// Arguments are taken strictly in order, one for each directive other than "%%"; surplus ones are
// ignored. "%s: %04d" with "disk" and 7 gives "disk: 0007".
std::u16string formatArgs(std::u16string_view fmt, std::initializer_list<FormatArg> args) {
    std::u16string out;
    out.reserve(fmt.size() + 16);
    auto next = args.begin();
    for (std::size_t i = 0; i < fmt.size();) {
        if (fmt[i] != u'%') {
            out += fmt[i++];
            continue;
        }
        Spec spec;
        std::size_t end = parseSpec(fmt, i + 1, spec);
        if (end == std::u16string_view::npos) {
            // Only the '%' is copied and stepped over; the characters behind it are then read as
            // ordinary text, so "%q" comes out unchanged.
            out += fmt[i++];
            continue;
        }
        i = end;
        if (spec.conv == '%') {
            out += u'%';
            continue;
        }
        if (next == args.end()) continue;
        const FormatArg& arg = *next++;
        switch (spec.conv) {
        case 's': case 'S': {
            std::u16string text = arg.asText();
            // The cut comes before the padding: "%-6.3s" of "abcdef" gives "abc" and three blanks.
            if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
                text.resize(static_cast<std::size_t>(spec.precision));
            out += pad(std::move(text), spec, false);
            break;
        }
        case 'c': {
            // Text supplies its first UTF-16 unit, a number is itself the unit: 65 prints "A".
            // Empty text leaves just the padding.
            std::u16string text;
            if (arg.kind() == FormatArg::Kind::Text16 || arg.kind() == FormatArg::Kind::Text8)
                text = arg.asText().substr(0, 1);
            else
                text = std::u16string(1, static_cast<char16_t>(arg.asUnsigned()));
            out += pad(std::move(text), spec, false);
            break;
        }
        case 'f': {
            char buf[64];
            // Six decimals are used when no precision is given, and a precision above 20 is
            // lowered to 20.
            std::snprintf(buf, sizeof buf, "%.*f", spec.precision < 0 ? 6 : (spec.precision > 20 ? 20 : spec.precision),
                          arg.asReal());
            out += pad(ascii(buf), spec, true);
            break;
        }
        // Text that meets a number's letter is printed as text, and pad() is told it is not
        // numeric so that a '0' flag does not fill it with zeros.
        default:
            if (arg.kind() == FormatArg::Kind::Text16 || arg.kind() == FormatArg::Kind::Text8)
                out += pad(arg.asText(), spec, false);
            else
                out += formatInteger(spec, arg);
        }
    }
    return out;
}

// Flags, widths and lengths leave no trace: "%-5.2f%% %lld" gives "fd".
std::string placeholders(std::u16string_view fmt) {
    std::string out;
    for (std::size_t i = 0; i < fmt.size();) {
        if (fmt[i] != u'%') { ++i; continue; }
        Spec spec;
        std::size_t end = parseSpec(fmt, i + 1, spec);
        if (end == std::u16string_view::npos) {
            // A '%' that starts no directive we know is still a directive to a printf-style
            // reader; report it so the caller refuses the text.
            out += '?';
            ++i;
            continue;
        }
        if (spec.conv != '%') out += spec.conv;
        i = end;
    }
    return out;
}

// Both sides are normalised, S to s as well, since formatArgs() treats those pairs alike or
// differs only in letter case. Number and order must agree, so "%d %s" does not match "sd", and u
// stays distinct from d.
bool hasPlaceholders(std::u16string_view fmt, std::string_view expected) {
    auto norm = [](std::string s) {
        for (auto& c : s) {
            if (c == 'i') c = 'd';
            if (c == 'X') c = 'x';
            if (c == 'S') c = 's';
        }
        return s;
    };
    return norm(placeholders(fmt)) == norm(std::string(expected));
}

} // namespace platform
