/*
 * Loads the about box's four texts, appends the installed version to one of them and later copies
 * three into controls. initialize has to succeed before showTexts, which only reads the members.
 * The title goes to no control here and is handed out by title().
 */
#include "client/core/AboutModel.h"

#include "client/core/InstalledVersion.h"
#include "client/core/MainWindowIds.h"
#include "common/log/DebugLog.h"
#include "ui/core/IDialogItems.h"

using namespace about_box;

// Calling an empty std::function would throw, so the registry reader takes its place.
AboutModel::AboutModel(VersionReader readVersion)
    : readVersion_(readVersion ? std::move(readVersion) : VersionReader(readInstalledVersion)),
      strings_(u"DLG_ABOUT") {}

HRESULT AboutModel::loadUIStrings() {
    constexpr const char16_t* kMethod = u" (CAboutDlg::loadUIStrings)";
    RETURN_IF_FAILED(kMethod, strings_.getUIString(u"DLG_ABOUT_TITLE", title_));
    RETURN_IF_FAILED(kMethod, strings_.getUIString(u"DLG_ABOUT_VER", version_));
    RETURN_IF_FAILED(kMethod, strings_.getUIString(u"DLG_ABOUT_COPY", notice_));
    RETURN_IF_FAILED(kMethod, strings_.getUIString(u"DLG_ABOUT_BTN_OK", ok_));
    return S_OK;
}

HRESULT AboutModel::initialize() {
    constexpr const char16_t* kMethod = u" (CAboutDlg::initialize)";
    RETURN_IF_FAILED(kMethod, loadUIStrings());
    std::u16string installed;
    RETURN_IF_FAILED(kMethod, readVersion_(installed));
    // Reached only after a successful read, so a failure leaves the version text without a number.
    version_ += installed;
    return S_OK;
}

void AboutModel::showTexts(IDialogItems& items) const {
    items.setItemText(IDC_VERSION, version_);
    items.setItemText(IDC_NOTICE, notice_);
    items.setItemText(IDC_OK, ok_);
}
