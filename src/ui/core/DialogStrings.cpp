/*
 * Supplies a dialog's texts from the UI-string file and shows its message boxes. The constructor
 * loads the product name and the error format once, with built-in fallbacks, and the message
 * methods reuse them; other texts are asked of CIniFileMgr on each call. Help runs apart from
 * that: helpCommand is static and takes the file name from a string resource, and the caller
 * starts the viewer and reports a failure through showHelpViewerMissing.
 */
#include "ui/core/DialogStrings.h"

#include <sys/stat.h>

#include "common/log/DebugLog.h"
#include "engine/uistrings/IniFileMgr.h"
#include "platform/path/Path.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "platform/window/PromptService.h"

namespace {

constexpr std::u16string_view kMainSection = u"DLG_MAIN";
constexpr std::u16string_view kCommonSection = u"COMMON";
// Found on the search path when it is started.
constexpr const char* kHelpViewer = "xdg-open";

// True for a regular file only; stat follows symbolic links, so a link to a file counts, while a
// folder or a path that cannot be read does not.
bool isFile(const std::u16string& path) {
    struct stat st {};
    return ::stat(platform::toUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

DialogStrings::DialogStrings(std::u16string section) : section_(std::move(section)) { loadCommonStrings(); }

void DialogStrings::loadCommonStrings() {
    CIniFileMgr* ini = CIniFileMgr::getInstance();
    // One hexadecimal placeholder for the code, nothing else: a file's format is never trusted
    // with more.
    if (FAILED(ini->readFormat(kMainSection, u"DLG_MAIN_MSG_ERROR", "x", errorFormat_))) {
        LOG_FAILED(u" (CKavoBaseDlg::loadCommonStrings)", E_FAIL);
        errorFormat_ = kBuiltInErrorFormat;
    }
    if (FAILED(ini->readString(kMainSection, u"DLG_MAIN_NAME", productName_))) productName_ = kBuiltInProductName;
}

HRESULT DialogStrings::getUIString(std::u16string_view key, std::u16string& text) const {
    return CIniFileMgr::getInstance()->readString(section_, key, text);
}

std::u16string DialogStrings::getUIText(std::u16string_view key) const {
    return CIniFileMgr::getInstance()->readText(section_, key);
}

std::u16string DialogStrings::errorMessageText(HRESULT code) const {
    // The cast matches the single hexadecimal placeholder that loadCommonStrings insisted on.
    // E_FAIL, negative as a signed number, appears as 0x80004005.
    return platform::format(errorFormat_, static_cast<unsigned>(code));
}

int DialogStrings::showUIMessage(platform::window::WindowHandle owner, std::u16string_view key,
                                 std::uint32_t type) const {
    return platform::window::messageBox(owner, getUIText(key), productName_, type);
}

void DialogStrings::showErrorMessage(platform::window::WindowHandle owner, HRESULT code) const {
    platform::window::messageBox(owner, errorMessageText(code), productName_, platform::window::MB_ICONERROR);
}

HelpCommand DialogStrings::helpCommand(std::u16string_view dataFolder, LANGID lang) {
    auto relative = loadStringResource(IDS_HELP_FILE, lang);
    if (!relative || relative->empty()) {
        LOG_FAILED(u" (CKavoBaseDlg::launchHelp)", E_FAIL);
        // The empty program is the caller's sign that there is nothing to start, so it has to be
        // tested before spawning.
        return {};
    }
    std::u16string file = platform::path::join(std::u16string(dataFolder), *relative);
    if (!isFile(file)) {
        // Only some languages have their own help; the others read the English one.
        auto english = loadStringResource(IDS_HELP_FILE, kLangEnglishUS);
        // If the English name cannot be loaded or is the same one, the first path stays, so the
        // later message still has a file to name.
        if (english && *english != *relative) file = platform::path::join(std::u16string(dataFolder), *english);
    }
    return HelpCommand{kHelpViewer, {platform::toUtf8(file)}};
}

std::u16string DialogStrings::helpViewerMissingText(const std::string& helpFile) const {
    std::u16string format;
    // The format is accepted with one string placeholder, matching the single argument passed
    // below.
    if (FAILED(CIniFileMgr::getInstance()->readFormat(kCommonSection, u"COMMON_MSG_NOHELPVIEWER", "s", format)))
        format = u"%s";  // the built-in English file always has it; the file's name at the least
    return platform::format(format, platform::fromUtf8(helpFile));
}

void DialogStrings::showHelpViewerMissing(platform::window::WindowHandle owner, const std::string& helpFile) const {
    platform::window::messageBox(owner, helpViewerMissingText(helpFile), productName_,
                                 platform::window::MB_OK | platform::window::MB_ICONEXCLAMATION);
}
