#pragma once
// The logic of the about box (template 139, section DLG_ABOUT) without a toolkit: its texts and
// the installed version after the version text.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/error/HResult.h"
#include "ui/core/DialogStrings.h"

class IDialogItems;

class AboutModel {
public:
    using VersionReader = std::function<HRESULT(std::u16string&)>;
    // `readVersion` empty: the machine-wide registry's.
    explicit AboutModel(VersionReader readVersion = {});

    // The four texts, then the installed version. The first failure is logged and returned;
    // the main window then shows the error and no box.
    HRESULT initialize();
    // The texts into the box's controls (its OnInitDialog).
    void showTexts(IDialogItems& items) const;

    const std::u16string& title() const { return title_; }
    // The version text followed directly by the installed version.
    const std::u16string& versionLine() const { return version_; }

private:
    HRESULT loadUIStrings();

    VersionReader readVersion_;
    DialogStrings strings_;
    std::u16string title_, version_, notice_, ok_;
};
