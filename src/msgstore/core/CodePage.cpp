/*
 * Converts between 8-bit text and UTF-16 by turning a Windows code page number into an iconv name
 * and running the text through one conversion loop. Decoding and encoding differ in direction and
 * in the callback that replaces what cannot be converted. Both pass through UTF-16LE bytes, joined
 * and split by hand so that the machine's byte order does not matter.
 */
#include "msgstore/core/CodePage.h"

#include <cerrno>
#include <iconv.h>

namespace msgstore {

using namespace mapi;

namespace {

// The upper 16 bits are the property id and the lower 16 the type; messageCodePage looks up by id
// and checks the type separately.
constexpr ULONG PR_INTERNET_CPID = 0x3FDE0003;
constexpr ULONG PR_MESSAGE_CODEPAGE = 0x3FFD0003;

// The iconv name of a Windows code page number.
std::string iconvName(ULONG cp) {
    switch (cp) {
    case 65001: return "UTF-8";
    case 65000: return "UTF-7";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 10000: return "MACINTOSH";
    case 50220:
    case 50221:
    case 50222: return "ISO-2022-JP";
    case 51932: return "EUC-JP";
    case 51936: return "GB2312";
    case 51949: return "EUC-KR";
    case 52936: return "HZ";
    case 54936: return "GB18030";
    default: break;
    }
    // For example 28591 gives ISO-8859-1 and 28605 gives ISO-8859-15.
    if (cp >= 28591 && cp <= 28606) return "ISO-8859-" + std::to_string(cp - 28590);
    return "CP" + std::to_string(cp);
}

// Owns one iconv descriptor. Check ok() before calling run.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : cd_(::iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (ok()) ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open reports failure as -1, not as null.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts `in`; at a sequence it cannot convert, `onBad` appends a replacement and says
    // how many input bytes to skip.
    template <class OnBad>
    std::string run(std::string_view in, OnBad onBad) {
        std::string out;
        char buf[4096];
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        for (;;) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            std::size_t r = left ? ::iconv(cd_, &src, &left, &dst, &room) : ::iconv(cd_, nullptr, nullptr, &dst, &room);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r != static_cast<std::size_t>(-1)) {
                if (!left) break;
                continue;
            }
            // The buffer was full. Its content is already in `out` and src has moved on, so the
            // next round continues with an empty buffer.
            if (errno == E2BIG) continue;
            // EILSEQ, or EINVAL for a truncated sequence at the end.
            ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            // The callback must skip at least 1 byte and at most `left`: 0 would meet the same bad
            // sequence forever, and more would wrap `left`.
            std::size_t skip = onBad(out, left);
            src += skip;
            left -= skip;
            if (!left) break;
        }
        return out;
    }

private:
    iconv_t cd_;
};

} // namespace

bool knownCodePage(ULONG cp) { return Converter("UTF-16LE", iconvName(cp)).ok(); }

std::u16string decodeCodePage(std::string_view bytes, ULONG cp) {
    Converter c("UTF-16LE", iconvName(cp));
    // Retries with the default page. If that one cannot be opened either, the result is empty,
    // which also ends the recursion.
    if (!c.ok()) return cp == kDefaultCodePage ? std::u16string() : decodeCodePage(bytes, kDefaultCodePage);
    // UTF-16 input is skipped by whole 2-byte units to stay aligned; other pages move on by one
    // byte.
    std::size_t unit = cp == 1200 || cp == 1201 ? 2 : 1;
    std::string wide = c.run(bytes, [unit](std::string& out, std::size_t left) {
        out.append("\xFD\xFF", 2);  // U+FFFD
        return std::min(unit, left);
    });
    std::u16string s(wide.size() / 2, u'\0');
    // In 1252 the byte 0x80 arrives here as AC 20 and is joined to 0x20AC, the euro sign.
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char16_t>(static_cast<unsigned char>(wide[2 * i]) |
                                     (static_cast<unsigned char>(wide[2 * i + 1]) << 8));
    return s;
}

std::string encodeCodePage(std::u16string_view text, ULONG cp) {
    Converter c(iconvName(cp), "UTF-16LE");
    if (!c.ok()) return cp == kDefaultCodePage ? std::string() : encodeCodePage(text, kDefaultCodePage);
    std::string in;
    in.reserve(text.size() * 2);
    for (char16_t ch : text) {
        in.push_back(static_cast<char>(ch & 0xFF));
        in.push_back(static_cast<char>(ch >> 8));
    }
    // Skips one 16-bit unit at a time, so a surrogate pair the page cannot hold becomes two
    // question marks.
    return c.run(in, [](std::string& out, std::size_t left) {
        out.push_back('?');
        return std::min<std::size_t>(2, left);
    });
}

ULONG messageCodePage(const PropBag& props) {
    for (ULONG tag : {PR_INTERNET_CPID, PR_MESSAGE_CODEPAGE}) {
        auto it = props.find(PROP_ID(tag));
        if (it == props.end() || it->second.type() != PT_LONG) continue;
        auto cp = static_cast<ULONG>(it->second.asLong());
        // Zero or a number iconv does not know is passed over, which gives the next property its
        // chance.
        if (cp && knownCodePage(cp)) return cp;
    }
    return kDefaultCodePage;
}

} // namespace msgstore
