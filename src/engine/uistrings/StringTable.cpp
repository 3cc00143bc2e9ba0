/*
 * Turns the locale from the environment into a Windows language id, and a language id into the
 * names of the files for that language. userUiLanguage passes the first usable variable to
 * langIdFromLocale, which searches the language and region tables. loadStringResource goes through
 * languageCode to pick, which settles on one entry of kVariants. The ids from the first half need
 * not be in kVariants, because pick falls back step by step: de_AT gives 0x0C07, which has no
 * entry, and ends at DEU. The tables are constant and nothing is cached.
 */
#include "engine/uistrings/StringTable.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {

struct Variant {
    // Either a full id such as 1033, or a bare primary language such as 7, which pick reaches in
    // its second step.
    LANGID lang;
    const char16_t* code;
};

// One string table per language; its variant is chosen as the system resolves resources.
constexpr Variant kVariants[] = {
    {7, u"DEU"},    {10, u"ESP"},   {12, u"FRA"},   {16, u"ITA"},   {19, u"NLD"},   {20, u"NOR"},
    {22, u"PTG"},   {29, u"SVE"},   {1028, u"CHT"}, {1029, u"CSY"}, {1030, u"DAN"}, {1032, u"ELL"},
    {1033, u"ENG"}, {1035, u"FIN"}, {1038, u"HUN"}, {1041, u"JPN"}, {1042, u"KOR"}, {1045, u"PLK"},
    {1049, u"RUS"}, {1051, u"SKY"}, {1055, u"TRK"}, {2052, u"CHS"}, {3076, u"CHT"},
};

// The low ten bits of a language id are the primary language, the upper six the sublanguage:
// 0x0C07 gives 0x07.
constexpr LANGID primary(LANGID lang) { return lang & 0x3FF; }

// Tries the exact id, then the bare primary language, then the first entry sharing that primary
// language, so table order matters in the last case. 0x0809 has no entry and neither has 9, but
// 1033 also has primary 9, so the result is ENG.
const Variant& pick(LANGID lang) {
    auto byId = [&](LANGID id) { return std::find_if(std::begin(kVariants), std::end(kVariants), [&](const Variant& v) { return v.lang == id; }); };
    if (auto it = byId(lang); it != std::end(kVariants)) return *it;
    if (auto it = byId(primary(lang)); it != std::end(kVariants)) return *it;
    auto same = std::find_if(std::begin(kVariants), std::end(kVariants), [&](const Variant& v) { return primary(v.lang) == primary(lang); });
    if (same != std::end(kVariants)) return *same;
    // Dereferenced without a check, so kVariants must keep its 1033 entry.
    return *byId(kLangEnglishUS);
}

struct LocaleLang {
    const char* code;  // ISO 639 language
    LANGID primary;
};

constexpr LocaleLang kPrimaries[] = {
    {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A},
    {"fi", 0x0B}, {"fr", 0x0C}, {"hu", 0x0E}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13},
    {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ru", 0x19}, {"sk", 0x1B},
    {"sv", 0x1D}, {"tr", 0x1F},
};

struct Region {
    LANGID primary;
    const char* region;
    LANGID lang;
};

// Regions whose language id is not the language's default one.
constexpr Region kRegions[] = {
    {0x04, "TW", 1028}, {0x04, "CN", 2052}, {0x04, "HK", 3076}, {0x04, "SG", 2052}, {0x04, "MO", 3076},
    {0x07, "CH", 0x0807}, {0x07, "AT", 0x0C07}, {0x09, "GB", 0x0809}, {0x09, "AU", 0x0C09},
    {0x09, "CA", 0x1009}, {0x0A, "MX", 0x080A}, {0x0C, "BE", 0x080C}, {0x0C, "CA", 0x0C0C},
    {0x0C, "CH", 0x100C}, {0x10, "CH", 0x0810}, {0x13, "BE", 0x0813}, {0x16, "PT", 0x0816},
    {0x1D, "FI", 0x081D},
};

} // namespace

// Matching is case-sensitive: lower-case language, upper-case region. "pt_BR.UTF-8" splits into
// "pt" and "BR". No region entry fits, so the result is 0x0416, for which pick then finds PTG
// under 22.
LANGID langIdFromLocale(std::string_view locale) {
    std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    std::string_view language = name.substr(0, name.find_first_of("_-"));
    // The size test matters for a name without a region: there substr would start past the end and
    // throw.
    std::string_view region = language.size() < name.size() ? name.substr(language.size() + 1) : std::string_view();
    auto lang = std::find_if(std::begin(kPrimaries), std::end(kPrimaries), [&](const LocaleLang& l) { return language == l.code; });
    if (lang == std::end(kPrimaries)) return kLangEnglishUS;
    for (const Region& r : kRegions) {
        if (r.primary == lang->primary && region == r.region) return r.lang;
    }
    // The general rule below would give 0x0404, which is 1028 and the CHT variant. Chinese without
    // a listed region takes 2052, CHS, instead.
    if (lang->primary == 0x04) return 2052;
    return static_cast<LANGID>(0x0400 | lang->primary);
}

LANGID userUiLanguage() {
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        // A variable set to an empty string counts as unset, and the next one is tried. Any other
        // value decides, even "C", which gives English.
        if (!value || !*value) continue;
        std::string_view v(value);
        // LANGUAGE may hold a list such as "de:en". Only its first entry is used.
        return langIdFromLocale(v.substr(0, v.find(':')));
    }
    return kLangEnglishUS;
}

std::u16string_view languageCode(LANGID lang) { return pick(lang).code; }

std::optional<std::u16string> loadStringResource(std::uint32_t id, LANGID lang) {
    std::u16string code(languageCode(lang));
    switch (id) {
    case IDS_UISTRING_FILE:
        return u"UIStrings/" + code + u".ini";
    case IDS_UISTRING_FAILED:
        return std::u16string(u"Failed to load UI string table. ");
    case IDS_HELP_FILE:
        return u"Help/" + code + u".html";
    default:
        return std::nullopt;
    }
}
