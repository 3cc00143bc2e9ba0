/*
 * Reads the client's options into a plain struct and turns the task number text into a number in a
 * separate step. Unknown options and bad values do not stop the parsing; they leave the fields as
 * they were.
 */
#include "client/app/CommandLine.h"

#include <limits>

#include "common/log/DebugLog.h"
#include "platform/text/Utf.h"

namespace {

constexpr std::size_t kMaxLanguageCode = 8;

bool isAsciiAlnum(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

} // namespace

bool isLanguageCode(std::u16string_view code) {
    if (code.empty() || code.size() > kMaxLanguageCode) return false;
    for (char16_t c : code)
        if (!isAsciiAlnum(c)) return false;
    return true;
}

ClientCommandLine parseCommandLine(const std::vector<std::string>& args) {
    ClientCommandLine out;
    // `i` is the value and i - 1 the option, so an option with nothing after it is never looked
    // at. The window moves by one argument: in "/lang /sched 5" the value "/sched" is refused for
    // its slash, then serves as the option for "5".
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::u16string option = platform::fromUtf8(args[i - 1]);
        const std::u16string value = platform::fromUtf8(args[i]);
        if (platform::equalsNoCase(option, u"/lang")) {
            if (!isLanguageCode(value)) {
                LOG_WRN(u" (CKavoApp::parseCommandLine)", u"Language code ignored: %s", value);
                continue;
            }
            out.languageGiven = true;
            out.languageFile = u"UIStrings/" + value + u".ini";
        } else if (platform::equalsNoCase(option, u"/sched")) {
            out.taskNumberText = value;
        }
    }
    return out;
}

std::int32_t parseTaskNumber(std::u16string_view text) {
    if (text.empty()) return 0;
    std::int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + (c - u'0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        // 2147483647 is accepted, 2147483648 gives 0.
        if (value > std::numeric_limits<std::int32_t>::max()) return 0;
    }
    return static_cast<std::int32_t>(value);
}
