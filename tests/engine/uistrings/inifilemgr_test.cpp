/*
 * Checks how UI texts are found in a UTF-16 ini file: which file a language leads to, how values
 * are unescaped, and what is returned when a key is missing. The fixture writes a small English
 * table into a temporary program folder and reads it back through the manager from getInstance.
 * That manager outlives a single test, so its folder and language are saved first and put back
 * afterwards. A changed folder or language is followed by initialize before anything is read. The
 * StringTable tests use no ini file and check how locale names and environment variables lead to a
 * language and its strings.
 */
#include <gtest/gtest.h>
#include <string>

#include "engine/uistrings/EnglishUiFile.h"
#include "engine/uistrings/IniFileMgr.h"
#include "engine/uistrings/StringTable.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

namespace {

// A UTF-16LE file with byte-order mark, as translators ship them.
void writeUtf16(const std::string& path, const std::u16string& text) {
    std::vector<std::uint8_t> bytes{0xFF, 0xFE};
    for (char16_t c : text) {
        // Low byte first, to match the FF FE mark: u'w' (0x0077) is stored as 77 00.
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    testenv::writeBytes(path, bytes);
}

class IniFileMgrTest : public ::testing::Test {
protected:
    testenv::TempDir program;
    CIniFileMgr* mgr = CIniFileMgr::getInstance();
    // Read while the fixture is being constructed, before SetUp changes the manager. Both lines
    // need mgr, so they must stay declared after it.
    std::u16string savedFolder = mgr->programFolder();
    LANGID savedLanguage = mgr->language();

    void SetUp() override {
        mgr->setProgramFolder(platform::fromUtf8(program.path()));
        mgr->setLanguage(kLangEnglishUS);
        testenv::makeDirs(program / "UIStrings");
        // Long enough to show up a read that cuts values off at 255 characters.
        std::u16string longValue(300, u'w');
        // "\\n" in the C++ source is a backslash and an n in the file, so it is the reader that
        // must turn it into a line break. The ESCAPES line ends in a single backslash right before
        // the line end.
        writeUtf16(program / "UIStrings/ENG.ini",
                   u"[DLG_MAIN]\r\n"
                   u"DLG_MAIN_NAME=Test Product\r\n"
                   u"TWO_LINES=first\\nsecond\r\n"
                   u"ESCAPES=a\\\\b\\tc\\qd\\\r\n"
                   u"LETTER_A=a\r\n"
                   u"LETTER_B=b\r\n"
                   u"EMPTY=\r\n"
                   u"LONG=" + longValue + u"\r\n"
                   u"DLG_MAIN_MSG_ERROR=Failure %s %d\r\n"
                   u"[LOG]\r\n"
                   u"LOG_SYNC_ERROR=Code 0x%X\r\n");
        // A fatal failure here skips the test body, while TearDown still runs and restores the
        // manager.
        ASSERT_EQ(mgr->initialize(), S_OK);
    }
    void TearDown() override {
        mgr->setProgramFolder(savedFolder);
        mgr->setLanguage(savedLanguage);
    }
    // Puts result and text into one string, so that one comparison checks both. The text starts as
    // "unchanged": a failed read that leaves it alone gives "E:unchanged", while a key with an
    // empty value gives "".
    std::string read(const char16_t* section, const char16_t* key) {
        std::u16string text = u"unchanged";
        HRESULT hr = mgr->readString(section, key, text);
        return SUCCEEDED(hr) ? platform::toUtf8(text) : "E:" + platform::toUtf8(text);
    }
};

} // namespace

TEST_F(IniFileMgrTest, TheLanguagesFileLiesBesideTheProgram) {
    EXPECT_EQ(platform::toUtf8(mgr->path()), program / "UIStrings/ENG.ini");
    mgr->setLanguage(0x0C07);  // German (Austria): the German table
    // No DEU.ini was written, so loading fails, yet path() already names the file that was tried.
    EXPECT_EQ(mgr->initialize(), E_FAIL);
    EXPECT_EQ(platform::toUtf8(mgr->path()), program / "UIStrings/DEU.ini");
}

TEST_F(IniFileMgrTest, ReadsValuesAndTheirEscapes) {
    EXPECT_EQ(read(u"DLG_MAIN", u"DLG_MAIN_NAME"), "Test Product");
    // Section and key are matched without regard to case.
    EXPECT_EQ(read(u"dlg_main", u"dlg_main_name"), "Test Product");
    EXPECT_EQ(read(u"DLG_MAIN", u"TWO_LINES"), "first\nsecond");
    // A doubled backslash becomes one and \t a tab. The unknown \q keeps both its characters, and
    // the single backslash at the end of the line stays.
    EXPECT_EQ(read(u"DLG_MAIN", u"ESCAPES"), "a\\b\tc\\qd\\");
    EXPECT_EQ(read(u"DLG_MAIN", u"LETTER_A"), "a");
    EXPECT_EQ(read(u"DLG_MAIN", u"LETTER_B"), "b");
    EXPECT_EQ(read(u"DLG_MAIN", u"EMPTY"), "");
    EXPECT_EQ(read(u"DLG_MAIN", u"LONG"), std::string(300, 'w'));
}

TEST_F(IniFileMgrTest, AMissingKeyFailsAndLeavesTheTextAlone) {
    EXPECT_EQ(read(u"DLG_MAIN", u"NO_SUCH_KEY"), "E:unchanged");
    // The key exists, but under DLG_MAIN: a match needs the right section as well.
    EXPECT_EQ(read(u"NO_SECTION", u"DLG_MAIN_NAME"), "E:unchanged");
}

TEST_F(IniFileMgrTest, ShownTextsFallBackToEnglishThenToTheKey) {
    EXPECT_EQ(platform::toUtf8(mgr->readText(u"DLG_MAIN", u"DLG_MAIN_NAME")), "Test Product");
    // Not in this file, but in the built-in one.
    EXPECT_EQ(platform::toUtf8(mgr->readText(u"DLG_MAIN", u"DLG_BTN_EDIT")), "Edit");
    // Found in neither table, so the key itself is returned and the user still sees something.
    EXPECT_EQ(platform::toUtf8(mgr->readText(u"DLG_MAIN", u"NOWHERE")), "NOWHERE");
}

TEST_F(IniFileMgrTest, FormatsWithOtherPlaceholdersAreReplacedByEnglish) {
    std::u16string format;
    // The third argument names the conversion the caller will supply a value for. "x" accepts the
    // file's %X, so the file's own text is kept.
    ASSERT_EQ(mgr->readFormat(u"LOG", u"LOG_SYNC_ERROR", "x", format), S_OK);
    EXPECT_EQ(platform::toUtf8(format), "Code 0x%X");
    // The file has %s %d where one hex number is expected. Formatting with it would read arguments
    // that were not passed, so the built-in text takes its place.
    ASSERT_EQ(mgr->readFormat(u"DLG_MAIN", u"DLG_MAIN_MSG_ERROR", "x", format), S_OK);
    EXPECT_EQ(platform::toUtf8(format), "Unexpected Error! Error Code = 0x%08X");
    ASSERT_EQ(mgr->readFormat(u"DLG_MAIN", u"DLG_MAIN_COMPLETE", "d", format), S_OK);
    EXPECT_EQ(platform::toUtf8(format), "%d item(s) completed");
    format = u"kept";
    // Neither the file's text nor the built-in one has a %d for this key, so no format fits and
    // the output stays as it was.
    EXPECT_EQ(mgr->readFormat(u"DLG_MAIN", u"DLG_MAIN_NAME", "d", format), E_FAIL);
    EXPECT_EQ(platform::toUtf8(format), "kept");
}

TEST_F(IniFileMgrTest, AbsoluteNamesAreUsedAsGiven) {
    testenv::TempDir other;
    writeUtf16(other / "mine.ini", u"[A]\r\nK=v\r\n");
    ASSERT_EQ(mgr->initialize(platform::fromUtf8(other / "mine.ini")), S_OK);
    EXPECT_EQ(platform::toUtf8(mgr->path()), other / "mine.ini");
    EXPECT_EQ(read(u"A", u"K"), "v");
    // A relative name starts from the program folder; a missing one fails but is kept.
    EXPECT_EQ(mgr->initialize(u"UIStrings/XYZ.ini"), E_FAIL);
    EXPECT_EQ(platform::toUtf8(mgr->path()), program / "UIStrings/XYZ.ini");
}

TEST(StringTableTest, LanguagesPickTheirVariant) {
    struct Case {
        const char* locale;
        const char* file;
    };
    // The part after the dot is ignored, and the region counts only for Chinese here: TW and HK
    // give CHT, CN gives CHS, but de_AT gives the same file as de_DE. Empty, "C" and unlisted
    // locales end at English.
    const Case cases[] = {
        {"C", "UIStrings/ENG.ini"},          {"POSIX", "UIStrings/ENG.ini"},     {"", "UIStrings/ENG.ini"},
        {"en_US.UTF-8", "UIStrings/ENG.ini"}, {"en_GB.UTF-8", "UIStrings/ENG.ini"}, {"de_DE.UTF-8", "UIStrings/DEU.ini"},
        {"de_AT", "UIStrings/DEU.ini"},       {"fr_CA.UTF-8", "UIStrings/FRA.ini"}, {"pt_BR", "UIStrings/PTG.ini"},
        {"nb_NO.UTF-8", "UIStrings/NOR.ini"}, {"zh_TW.UTF-8", "UIStrings/CHT.ini"}, {"zh_HK", "UIStrings/CHT.ini"},
        {"zh_CN.UTF-8", "UIStrings/CHS.ini"}, {"ja_JP.UTF-8", "UIStrings/JPN.ini"}, {"sv_FI", "UIStrings/SVE.ini"},
        {"tr_TR", "UIStrings/TRK.ini"},       {"ru_RU.KOI8-R", "UIStrings/RUS.ini"}, {"xx_YY", "UIStrings/ENG.ini"},
        {"sr_RS@latin", "UIStrings/ENG.ini"},
    };
    for (const Case& c : cases) {
        auto file = loadStringResource(IDS_UISTRING_FILE, langIdFromLocale(c.locale));
        ASSERT_TRUE(file) << c.locale;
        EXPECT_EQ(platform::toUtf8(*file), c.file) << c.locale;
    }
    EXPECT_EQ(platform::toUtf8(*loadStringResource(IDS_HELP_FILE, langIdFromLocale("de_DE"))), "Help/DEU.html");
    EXPECT_EQ(platform::toUtf8(*loadStringResource(IDS_HELP_FILE, kLangEnglishUS)), "Help/ENG.html");
    EXPECT_EQ(platform::toUtf8(*loadStringResource(IDS_UISTRING_FAILED, 1041)), "Failed to load UI string table. ");
    // An id without a string gives an empty optional, not an empty text.
    EXPECT_FALSE(loadStringResource(171, kLangEnglishUS));
}

TEST(StringTableTest, TheUserLanguageComesFromTheEnvironment) {
    {
        // LANGUAGE goes before LC_ALL and LANG, and the first name in its list is taken:
        // "it_IT:en" gives ITA.
        testenv::ScopedEnv env({{"LANGUAGE", "it_IT:en"}, {"LC_ALL", "de_DE.UTF-8"}, {"LANG", "fr_FR.UTF-8"}});
        EXPECT_EQ(languageCode(userUiLanguage()), u"ITA");
    }
    {
        // With the three other variables out of the way, LANG decides.
        testenv::ScopedEnv env({{"LANGUAGE", std::nullopt}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt},
                                {"LANG", "pl_PL.UTF-8"}});
        EXPECT_EQ(languageCode(userUiLanguage()), u"PLK");
    }
    {
        testenv::ScopedEnv env({{"LANGUAGE", std::nullopt}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt},
                                {"LANG", std::nullopt}});
        EXPECT_EQ(languageCode(userUiLanguage()), u"ENG");
    }
}
