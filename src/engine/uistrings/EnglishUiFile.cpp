/*
 * Serves interface texts from an INI file built into the program as a byte array. The raw bytes
 * are handed out as a view without a copy, while text look-ups and the key list share one parsed
 * document.
 */
#include "engine/uistrings/EnglishUiFile.h"

#include <string>

#include "platform/ini/IniDocument.h"

extern const std::uint8_t kEnglishUiFileBytes[];
extern const std::size_t kEnglishUiFileSize;

namespace {

const platform::ini::IniDocument& document() {
    // Parsed on the first call and kept for the rest of the run.
    static const platform::ini::IniDocument doc = platform::ini::IniDocument::parse(
        std::string_view(reinterpret_cast<const char*>(kEnglishUiFileBytes), kEnglishUiFileSize));
    return doc;
}

// As the INI reader does: one pair of matching quotes around a value is not part of it.
std::u16string_view unquote(std::u16string_view v) {
    // The size test keeps a lone quote as text. "Save" in double quotes gives Save, while a value
    // with two different quotes stays as it is.
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == u'"' || v.front() == u'\''))
        return v.substr(1, v.size() - 2);
    return v;
}

} // namespace

std::span<const std::uint8_t> englishUiFile() { return {kEnglishUiFileBytes, kEnglishUiFileSize}; }

std::optional<std::u16string> builtInUiText(std::u16string_view section, std::u16string_view key) {
    const std::u16string* value = document().find(section, key);
    if (!value) return std::nullopt;
    return std::u16string(unquote(*value));
}

std::vector<std::pair<std::u16string, std::u16string>> builtInUiKeys() {
    std::vector<std::pair<std::u16string, std::u16string>> keys;
    for (const std::u16string& section : document().sectionNames())
        for (std::u16string& key : document().keyNames(section)) keys.emplace_back(section, std::move(key));
    return keys;
}
