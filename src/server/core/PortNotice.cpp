/*
 * Builds one text from the string table and the port, then sends it to a message box or to both
 * log and stderr. When the format cannot be read, the call ends before either outlet is used.
 */
#include "server/core/PortNotice.h"

#include <cstdio>

#include "common/log/DebugLog.h"
#include "engine/uistrings/IniFileMgr.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "platform/window/PromptService.h"

namespace {

constexpr std::uint32_t kIconExclamation = 0x30;

} // namespace

void reportPortOccupied(std::uint16_t port) {
    CIniFileMgr* strings = CIniFileMgr::getInstance();
    std::u16string format;
    if (FAILED(strings->readFormat(u"DLG_KREL", u"DLG_KREL_PORTOCCUPY", "d", format))) return;
    // The "d" given to readFormat stands for this one int argument, so the two must change
    // together.
    const std::u16string text = platform::format(format, static_cast<int>(port));
    if (platform::window::promptService()) {
        platform::window::messageBox({}, text, strings->readText(u"DLG_KREL", u"DLG_KREL_TITLE"),
                                     platform::window::MB_OK | kIconExclamation);
        return;
    }
    LOG_ERR(u" (reportPortOccupied)", u"%s", text);
    std::fprintf(stderr, "%s\n", platform::toUtf8(text).c_str());
    std::fflush(stderr);
}
