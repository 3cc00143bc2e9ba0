#include "platform/text/DateText.h"

#include <clocale>
#include <ctime>
#include <string_view>

#include <langinfo.h>
#include <locale.h>

#include "platform/text/Utf.h"

namespace platform {

namespace {

// The environment's time locale, whatever the process's own C locale is; released with it.
class TimeLocale {
public:
    TimeLocale() : loc_(::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0))) {}
    ~TimeLocale() {
        if (loc_) ::freelocale(loc_);
    }
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    std::string item(nl_item which) const {
        const char* text = loc_ ? ::nl_langinfo_l(which, loc_) : ::nl_langinfo(which);
        return text ? text : "";
    }

    std::string format(const std::string& pattern, const std::tm& tm) const {
        char buf[256] = {};
        const std::size_t n = loc_ ? ::strftime_l(buf, sizeof buf, pattern.c_str(), &tm, loc_)
                                   : std::strftime(buf, sizeof buf, pattern.c_str(), &tm);
        return std::string(buf, n);
    }

private:
    locale_t loc_;
};

// `pattern` with every composite conversion replaced by what it stands for, and the E and O
// modifiers dropped (alternative eras and digits are not shown).
std::string expand(const TimeLocale& locale, std::string_view pattern, int depth = 0) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        char c = pattern[++i];
        if ((c == 'E' || c == 'O') && i + 1 < pattern.size()) c = pattern[++i];
        std::string part;
        switch (c) {
        case 'D': part = "%m/%d/%y"; break;
        case 'T': part = "%H:%M:%S"; break;
        case 'R': part = "%H:%M"; break;
        case 'F': part = "%Y-%m-%d"; break;
        case 'r': part = locale.item(T_FMT_AMPM); break;
        case 'x': part = locale.item(D_FMT); break;
        case 'X': part = locale.item(T_FMT); break;
        case 'h': part = "%b"; break;
        case 'n': part = " "; break;
        case 't': part = " "; break;
        default:
            out += '%';
            out += c;
            continue;
        }
        // A locale's composite never names itself; the depth only bounds a broken one.
        if (depth < 4) out += expand(locale, part, depth + 1);
    }
    return out;
}

DateTimeForm formOf(const TimeLocale& locale) {
    DateTimeForm form{expand(locale, locale.item(D_FMT)), expand(locale, locale.item(T_FMT))};
    if (form.date.empty()) form.date = "%m/%d/%y";
    if (form.time.empty()) form.time = "%H:%M:%S";
    return form;
}

} // namespace

DateTimeForm localeDateTimeForm() { return formOf(TimeLocale()); }

std::u16string localeDateTimeText(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    const TimeLocale locale;
    const DateTimeForm form = formOf(locale);
    return fromUtf8(locale.format(form.date + " " + form.time, tm));
}

} // namespace platform
