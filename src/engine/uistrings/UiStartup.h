#pragma once
// Finding or writing the UI-string file when a program starts.
#include <functional>
#include <string>
#include <string_view>

#include "platform/error/HResult.h"

// Writes the built-in English file to <program folder>/<relativePath> (the reader's program
// folder), creating its parent folder when missing. The system error or E_FAIL, logged.
HRESULT resToFile(std::u16string_view relativePath);

// Start-up of the reader. With `languageGiven`, the file `fileName` ("UIStrings/DEU.ini") is
// used when it exists; otherwise (logged) the file of the UI language, which is written from
// the built-in copy when missing. When that cannot be written either, `showFailure` gets the
// text of string resource 172 and the result is E_FAIL.
HRESULT initUIStringTable(bool languageGiven, std::u16string_view fileName,
                          const std::function<void(const std::u16string&)>& showFailure = {});
