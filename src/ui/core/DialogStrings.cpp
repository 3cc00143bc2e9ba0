#include "ui/core/DialogStrings.h"

#include "common/log/DebugLog.h"
#include "engine/uistrings/IniFileMgr.h"
#include "platform/path/Path.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "platform/window/PromptService.h"

namespace {

constexpr std::u16string_view kMainSection = u"DLG_MAIN";
constexpr const char* kHelpViewer = "/usr/bin/xdg-open";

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
    return platform::format(errorFormat_, static_cast<unsigned>(code));
}

int DialogStrings::showUIMessage(platform::window::WindowHandle owner, std::u16string_view key,
                                 std::uint32_t type) const {
    return platform::window::messageBox(owner, getUIText(key), productName_, type);
}

void DialogStrings::showErrorMessage(platform::window::WindowHandle owner, HRESULT code) const {
    platform::window::messageBox(owner, errorMessageText(code), productName_, platform::window::MB_ICONERROR);
}

HelpCommand DialogStrings::helpCommand(std::u16string_view programFolder, LANGID lang) {
    auto relative = loadStringResource(IDS_HELP_FILE, lang);
    if (!relative || relative->empty()) {
        LOG_FAILED(u" (CKavoBaseDlg::launchHelp)", E_FAIL);
        return {};
    }
    const std::u16string file = platform::path::join(std::u16string(programFolder), *relative);
    return HelpCommand{kHelpViewer, {platform::toUtf8(file)}};
}
