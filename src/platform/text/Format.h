#pragma once
// The one formatter for our own messages. Formats are printf-shaped texts written in our code;
// arguments are typed, so a wrong conversion letter prints the value instead of reading past
// the arguments. Texts that come from a file (UI strings) are checked with
// `hasPlaceholders` before they are used as a format.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Text16, Text8, Real };

    FormatArg(int v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(long v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(long long v) : kind_(Kind::Signed), i_(v) {}
    FormatArg(unsigned v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(unsigned long v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(unsigned long long v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(double v) : kind_(Kind::Real), d_(v) {}
    FormatArg(std::u16string_view v) : kind_(Kind::Text16), s16_(v) {}
    FormatArg(const std::u16string& v) : kind_(Kind::Text16), s16_(v) {}
    FormatArg(const char16_t* v) : kind_(Kind::Text16), s16_(v ? v : u"") {}
    FormatArg(std::string_view v) : kind_(Kind::Text8), s8_(v) {}
    FormatArg(const std::string& v) : kind_(Kind::Text8), s8_(v) {}
    FormatArg(const char* v) : kind_(Kind::Text8), s8_(v ? v : "") {}

    Kind kind() const { return kind_; }
    long long asSigned() const;
    unsigned long long asUnsigned() const;
    double asReal() const;
    std::u16string asText() const;

private:
    Kind kind_;
    long long i_ = 0;
    unsigned long long u_ = 0;
    double d_ = 0;
    std::u16string_view s16_;
    std::string_view s8_;
};

// printf-style directives: %[-+ 0#][width][.precision][h|l|ll|I64|z]{d,i,u,x,X,o,c,s,S,f,%}.
// A directive without an argument prints nothing; an unknown directive is copied as it stands.
std::u16string formatArgs(std::u16string_view format, std::initializer_list<FormatArg> args);

template <class... A>
std::u16string format(std::u16string_view fmt, const A&... args) {
    return formatArgs(fmt, {FormatArg(args)...});
}

// The conversion letters of a format in order ("sd" for "%s failed: %d"; "%%" does not count).
std::string placeholders(std::u16string_view format);
// True when the format's conversions are exactly `expected` (as `placeholders` spells them,
// with i counted as d and X as x).
bool hasPlaceholders(std::u16string_view format, std::string_view expected);

} // namespace platform
