#pragma once
// The process-wide reader of the UI-string file: an INI file per language in the program's
// data folder ("UIStrings/ENG.ini"; beside the program in a build tree), read by section and
// key at every request. The path is set once at start-up; reads may come from any thread.
#include <mutex>
#include <string>
#include <string_view>

#include "engine/uistrings/StringTable.h"
#include "platform/error/HResult.h"

class CIniFileMgr {
public:
    static CIniFileMgr* getInstance();

    // The file that string resource 170 names for the user's UI language. S_OK when it exists,
    // else E_FAIL; the path is kept either way.
    HRESULT initialize();
    // A file given by name ("UIStrings/DEU.ini" from the "/lang" option, or an absolute path).
    HRESULT initialize(std::u16string_view fileName);
    // Makes the held path absolute: a relative name is taken from the program folder.
    HRESULT makeFullPathFileName();

    // The unescaped value of [section] key; E_FAIL (logged) with `text` untouched when the key
    // is missing.
    HRESULT readString(std::u16string_view section, std::u16string_view key, std::u16string& text) const;
    // The value for showing it: a missing key gives the built-in English text, else the key.
    std::u16string readText(std::u16string_view section, std::u16string_view key) const;
    // A value the caller uses as a printf format. It is taken only when its conversions are
    // exactly `placeholders` (as platform::hasPlaceholders counts them); otherwise the
    // built-in English text is used. E_FAIL when neither fits.
    HRESULT readFormat(std::u16string_view section, std::u16string_view key, std::string_view placeholders,
                       std::u16string& format) const;

    // \n \t \v \b \r \f \a and \\ become their characters; anything else stays.
    static std::u16string unescapeString(std::u16string_view text);

    // The full path of the UI-string file ('/' separators).
    std::u16string path() const;
    // The language whose string resources name the files.
    LANGID language() const;
    void setLanguage(LANGID lang);
    // The folder that relative names start from: the program's data folder unless set
    // (platform/folders/InstallLayout.h), which help files are found in too.
    std::u16string programFolder() const;
    void setProgramFolder(std::u16string folder);

private:
    CIniFileMgr();
    HRESULT finishInitialize(std::u16string name, const char16_t* method);

    mutable std::mutex mutex_;
    std::u16string path_;
    std::u16string programFolder_;
    LANGID language_;
};
