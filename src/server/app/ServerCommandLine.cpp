/*
 * Makes one pass over the arguments and folds the known switches into a record of defaults,
 * passing over unknown ones in silence.
 */
#include "server/app/ServerCommandLine.h"

#include "platform/text/Utf.h"

namespace {

// "UIStrings/" takes 10 characters and ".ini" 4, so 10 + 49 + 4 = 63 leaves one for a terminator.
constexpr std::size_t kMaxLanguageCode = 49;

} // namespace

ServerCommandLine ServerCommandLine::parse(const std::vector<std::u16string>& args) {
    ServerCommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::u16string& a = args[i];
        if (platform::equalsNoCase(a, u"/lang") && i + 1 < args.size()) {
            if (args[i + 1].size() <= kMaxLanguageCode) line.uiFile = u"UIStrings/" + args[i + 1] + u".ini";
        } else if (platform::equalsNoCase(a, u"/a")) {
            line.startedAtLogon = true;
        } else if (platform::equalsNoCase(a, u"/headless")) {
            line.headless = true;
        }
    }
    return line;
}
