/*
 * Checks how the UI text table is made ready at program start: initUIStringTable picks a file,
 * writes the built-in English copy where one is missing, and reports through a callback when no
 * table can be loaded. Each test prepares a temporary program folder, runs the start-up, then
 * looks at the files on disk, at the path the manager settled on and at the messages shown. The
 * manager is shared between tests, so its folder and language are restored after each one.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/uistrings/EnglishUiFile.h"
#include "engine/uistrings/IniFileMgr.h"
#include "engine/uistrings/UiStartup.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

namespace {

class UiStartupTest : public ::testing::Test {
protected:
    testenv::TempDir program;
    CIniFileMgr* mgr = CIniFileMgr::getInstance();
    std::u16string savedFolder = mgr->programFolder();
    LANGID savedLanguage = mgr->language();
    std::vector<std::u16string> shown;
    // Stands in for the message display: texts are collected in shown, so a test can check both
    // their number and their wording.
    std::function<void(const std::u16string&)> show = [this](const std::u16string& t) { shown.push_back(t); };

    void SetUp() override {
        mgr->setProgramFolder(platform::fromUtf8(program.path()));
        mgr->setLanguage(kLangEnglishUS);
    }
    void TearDown() override {
        mgr->setProgramFolder(savedFolder);
        mgr->setLanguage(savedLanguage);
    }
    // "<failed>" keeps a failed read apart from a key whose value is empty.
    std::string readKey(const char16_t* section, const char16_t* key) {
        std::u16string text;
        return SUCCEEDED(mgr->readString(section, key, text)) ? platform::toUtf8(text) : "<failed>";
    }
};

// Copied into a vector so that it can be compared directly with the bytes read back from disk.
std::vector<std::uint8_t> embedded() {
    auto bytes = englishUiFile();
    return {bytes.begin(), bytes.end()};
}

} // namespace

TEST_F(UiStartupTest, AMissingFileIsWrittenFromTheBuiltInCopy) {
    // With false as first argument the manager's language picks the file, here ENG.ini. The
    // UIStrings folder does not exist yet, so it has to be created too.
    ASSERT_EQ(initUIStringTable(false, u"", show), S_OK);
    EXPECT_EQ(testenv::readBytes(program / "UIStrings/ENG.ini"), embedded());
    EXPECT_EQ(platform::toUtf8(mgr->path()), program / "UIStrings/ENG.ini");
    EXPECT_EQ(readKey(u"DLG_MAIN", u"DLG_MAIN_NAME"), "BRIMVALE Duvanel");
    EXPECT_EQ(readKey(u"LOG", u"LOG_ERROR_RESTORE_FULL"), " The backup folder remain space is not enough for current task.");
    EXPECT_TRUE(shown.empty());
}

TEST_F(UiStartupTest, AnExistingFileIsLeftAsItIs) {
    testenv::makeDirs(program / "UIStrings");
    // Plain 8-bit text with bare line feeds and no byte-order mark: such a file is read as well.
    testenv::writeText(program / "UIStrings/ENG.ini", "[DLG_MAIN]\nDLG_MAIN_NAME=Edited\n");
    ASSERT_EQ(initUIStringTable(false, u"", show), S_OK);
    EXPECT_EQ(testenv::readText(program / "UIStrings/ENG.ini"), "[DLG_MAIN]\nDLG_MAIN_NAME=Edited\n");
    EXPECT_EQ(readKey(u"DLG_MAIN", u"DLG_MAIN_NAME"), "Edited");
}

TEST_F(UiStartupTest, AGivenLanguageIsUsedWhenItsFileExists) {
    testenv::makeDirs(program / "UIStrings");
    testenv::writeText(program / "UIStrings/deu.ini", "[DLG_MAIN]\nDLG_MAIN_NAME=Deutsch\n");
    // The name given decides, although the manager's language is still English.
    ASSERT_EQ(initUIStringTable(true, u"UIStrings/deu.ini", show), S_OK);
    EXPECT_EQ(readKey(u"DLG_MAIN", u"DLG_MAIN_NAME"), "Deutsch");
    EXPECT_FALSE(testenv::exists(program / "UIStrings/ENG.ini"));
}

TEST_F(UiStartupTest, AGivenLanguageWithoutItsFileFallsBackToEnglish) {
    // The result is S_OK although the wanted file is missing; it is path() that tells which table
    // is in use.
    ASSERT_EQ(initUIStringTable(true, u"UIStrings/XYZ.ini", show), S_OK);
    EXPECT_EQ(testenv::readBytes(program / "UIStrings/ENG.ini"), embedded());
    EXPECT_EQ(platform::toUtf8(mgr->path()), program / "UIStrings/ENG.ini");
    EXPECT_EQ(readKey(u"DLG_MAIN", u"DLG_BTN_LOG"), "Log");
}

TEST_F(UiStartupTest, AnUnwritableCopyShowsTheFailureText) {
    // A file where the folder should be: nothing can be written below it.
    testenv::writeText(program / "UIStrings", "in the way");
    EXPECT_EQ(initUIStringTable(false, u"", show), E_FAIL);
    // Must stop the test on a mismatch, since shown[0] below needs an element.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(platform::toUtf8(shown[0]), "Failed to load UI string table. ");
}

TEST_F(UiStartupTest, ALanguageWithoutItsFileInAFolderThatCannotTakeItReadsTheInstalledEnglishOne) {
    // An installed data folder: the English file is there, the German one cannot be written
    // (a folder stands where it would go, which stops root too).
    testenv::makeDirs(program / "UIStrings/DEU.ini");
    testenv::writeText(program / "UIStrings/ENG.ini", "[DLG_MAIN]\nDLG_MAIN_NAME=Installed English\n");
    // Makes DEU.ini the file to be written first, so reaching the English one takes a second step
    // after that write fails.
    mgr->setLanguage(langIdFromLocale("de_DE"));
    ASSERT_EQ(initUIStringTable(false, u"", show), S_OK);
    EXPECT_EQ(platform::toUtf8(mgr->path()), program / "UIStrings/ENG.ini");
    EXPECT_EQ(readKey(u"DLG_MAIN", u"DLG_MAIN_NAME"), "Installed English");
    EXPECT_TRUE(shown.empty());
}

TEST_F(UiStartupTest, ResToFileReplacesAnOldCopyAndNeedsOnlyTheLastFolderLevel) {
    testenv::makeDirs(program / "UIStrings");
    testenv::writeText(program / "UIStrings/ENG.ini", "old");
    ASSERT_EQ(resToFile(u"UIStrings/ENG.ini"), S_OK);
    EXPECT_EQ(testenv::readBytes(program / "UIStrings/ENG.ini"), embedded());
    // Neither a nor a/b exists. One missing folder level is created, as for UIStrings in the first
    // test, but not two.
    EXPECT_TRUE(FAILED(resToFile(u"a/b/ENG.ini")));
}
