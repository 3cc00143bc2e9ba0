#pragma once
// The texts of one dialog: its section of the UI-string file, and the two texts every dialog
// needs for message boxes (the product name as caption, the unexpected-error format). Missing
// keys never leave a control with leftovers: they show the built-in English text, else the key.
#include <string>
#include <string_view>
#include <vector>

#include "engine/uistrings/StringTable.h"
#include "platform/error/HResult.h"
#include "platform/window/WindowHandle.h"

// The product name when [DLG_MAIN] DLG_MAIN_NAME cannot be read.
constexpr std::u16string_view kBuiltInProductName = u"Brimvale Duvanel";
// The error format when neither the file nor the built-in English file has a usable one.
constexpr std::u16string_view kBuiltInErrorFormat = u"Unexpected Error! Error Code = 0x%08X";

// The help viewer and its argument, as the spawn layer takes them.
struct HelpCommand {
    std::string program;
    std::vector<std::string> args;
};

class DialogStrings {
public:
    // Reads the common texts from [DLG_MAIN], whatever the dialog's own section is.
    explicit DialogStrings(std::u16string section);

    const std::u16string& section() const { return section_; }
    const std::u16string& productName() const { return productName_; }
    const std::u16string& errorFormat() const { return errorFormat_; }

    // The key of the dialog's section; E_FAIL (logged) when it is missing.
    HRESULT getUIString(std::u16string_view key, std::u16string& text) const;
    // The key's text for showing: the file's, else the built-in English one, else the key.
    std::u16string getUIText(std::u16string_view key) const;
    // The unexpected-error text for a result code: "...0x" and eight upper-case hex digits.
    std::u16string errorMessageText(HRESULT code) const;

    // Message boxes of a dialog, owned by its window, with the product name as caption: the
    // key's text (the button pressed), and the unexpected-error text of a code.
    int showUIMessage(platform::window::WindowHandle owner, std::u16string_view key, std::uint32_t type) const;
    void showErrorMessage(platform::window::WindowHandle owner, HRESULT code) const;

    // The viewer for the help file that string resource 173 names for `lang`, in the program's
    // data folder, or the English one when that language has none: the desktop's opener by its
    // name (looked for on the search path), the file as its one argument. Nothing (an empty program) when the resource
    // names no file.
    static HelpCommand helpCommand(std::u16string_view dataFolder, LANGID lang);
    // Told when the opener could not be started or showed nothing, so F1 never does nothing
    // without a word: the message names the help file, which the user can open by other means.
    std::u16string helpViewerMissingText(const std::string& helpFile) const;
    void showHelpViewerMissing(platform::window::WindowHandle owner, const std::string& helpFile) const;

private:
    void loadCommonStrings();

    std::u16string section_;
    std::u16string productName_;
    std::u16string errorFormat_;
};
