#pragma once
// The client's string resources that differ by UI language, and the user's UI language as
// the environment gives it. Languages are Windows language ids (1033 = English, United States).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using LANGID = std::uint16_t;

constexpr LANGID kLangEnglishUS = 1033;

// String resource ids.
constexpr std::uint32_t IDS_UISTRING_FILE = 170;    // the UI-string file, relative to the program folder
constexpr std::uint32_t IDS_UISTRING_FAILED = 172;  // "Failed to load UI string table. "
constexpr std::uint32_t IDS_HELP_FILE = 173;        // the help file, relative to the program folder

// The language id of a POSIX locale name ("de_AT.UTF-8" -> 0x0C07); English for "C", "POSIX",
// empty and unknown names.
LANGID langIdFromLocale(std::string_view locale);
// The user's UI language: the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set.
LANGID userUiLanguage();

// The resource in the variant the string table picks for `lang`: that language, else its
// neutral or another variant of the same language, else English. Nullopt for unknown ids.
std::optional<std::u16string> loadStringResource(std::uint32_t id, LANGID lang);

// The three letters of the variant the string table picks for `lang` ("ENG", "DEU", ...).
std::u16string_view languageCode(LANGID lang);
