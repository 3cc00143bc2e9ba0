#pragma once
// The texts a dialog's logic reads once from its section of the UI-string file, by key.
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "platform/error/HResult.h"
#include "ui/core/DialogStrings.h"

class SectionTexts {
public:
    explicit SectionTexts(const DialogStrings& strings) : strings_(strings) {}

    // Reads the keys in order and stops at the first that cannot be read (logged with
    // `method`); the keys read so far keep their texts.
    HRESULT load(std::initializer_list<std::u16string_view> keys, const char16_t* method);
    // A key's text; empty for a key not read.
    const std::u16string& text(std::u16string_view key) const;

private:
    const DialogStrings& strings_;
    std::map<std::u16string, std::u16string, std::less<>> texts_;
};
