#pragma once
// Where an operator reads its log labels from: the process's UI-string file, or a test's table.
#include <string>
#include <string_view>

#include "platform/error/HResult.h"

class IUIStringSource {
public:
    virtual ~IUIStringSource() = default;
    // The value of [section] key; a failure when the key is missing.
    virtual HRESULT readString(std::u16string_view section, std::u16string_view key, std::u16string& text) = 0;

    // The process's UI-string file.
    static IUIStringSource& processStrings();
};
