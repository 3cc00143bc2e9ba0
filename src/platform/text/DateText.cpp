#include "platform/text/DateText.h"

#include <clocale>
#include <ctime>

#include <locale.h>

#include "platform/text/Utf.h"

namespace platform {

std::u16string localeDateTimeText(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[128] = {};
    // The environment's locale, whatever the process's own C locale is.
    locale_t loc = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    const std::size_t n =
        loc ? ::strftime_l(buf, sizeof buf, "%x %X", &tm, loc) : std::strftime(buf, sizeof buf, "%x %X", &tm);
    if (loc) ::freelocale(loc);
    return fromUtf8(std::string_view(buf, n));
}

} // namespace platform
