/*
 * Checks how dialog texts are looked up in the UI string file, what replaces a missing or unusable
 * one, and which command opens the help. UiFile points the process-wide CIniFileMgr at a temporary
 * file, and a DialogStrings made afterwards reads through it. Because that manager is shared, a
 * UiFile must stay in scope for as long as its texts are needed. The help command tests work on
 * folders and need no string file.
 */
#include <gtest/gtest.h>

#include "engine/uistrings/IniFileMgr.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"
#include "ui/core/DialogStrings.h"

namespace {

// A UI-string file written for the test and made the process's file for the scope.
class UiFile {
public:
    explicit UiFile(const std::string& text) {
        testenv::writeText(dir_ / "UI.ini", text);
        EXPECT_EQ(CIniFileMgr::getInstance()->initialize(platform::fromUtf8(dir_ / "UI.ini")), S_OK);
    }
    // Runs before dir_ is destroyed, so the manager is moved back to the earlier file while the
    // temporary one still exists.
    ~UiFile() { CIniFileMgr::getInstance()->initialize(saved_); }

private:
    testenv::TempDir dir_;
    // Initialised before the constructor body switches files, so it holds the path that was in use
    // until then.
    std::u16string saved_ = CIniFileMgr::getInstance()->path();
};

} // namespace

TEST(DialogStrings, CommonTextsFromTheFileWhateverTheDialogsSection) {
    UiFile file("[DLG_MAIN]\nDLG_MAIN_NAME=Product X\nDLG_MAIN_MSG_ERROR=Oops, code 0x%08X.\n"
                "[DLG_LOG]\nDLG_LOG_CLOSE=Shut\n");
    // The dialog's own section is DLG_LOG, yet the product name and error text below come from
    // DLG_MAIN.
    DialogStrings s(u"DLG_LOG");
    EXPECT_EQ(s.productName(), u"Product X");
    EXPECT_EQ(s.errorMessageText(0x80004005), u"Oops, code 0x80004005.");
    EXPECT_EQ(s.getUIText(u"DLG_LOG_CLOSE"), u"Shut");
    std::u16string text = u"kept";
    // getUIString reports a missing key and leaves the output as it was; it does not fall back as
    // getUIText does.
    EXPECT_EQ(s.getUIString(u"DLG_LOG_CLEAR", text), E_FAIL);
    EXPECT_EQ(text, u"kept");
}

TEST(DialogStrings, MissingOrUnsafeTextsFallBack) {
    // No product name; an error format that asks for a text argument; a key the file lacks.
    UiFile file("[DLG_MAIN]\nDLG_MAIN_MSG_ERROR=Failed %s\n[DLG_LOG]\n");
    // The format is given a number, so a %s in the file would treat that number as a text pointer.
    // Such a format is replaced as a whole.
    DialogStrings s(u"DLG_LOG");
    EXPECT_EQ(s.productName(), u"Brimvale Duvanel");
    EXPECT_EQ(s.errorFormat(), u"Unexpected Error! Error Code = 0x%08X");  // the built-in English one
    EXPECT_EQ(s.errorMessageText(0x1), u"Unexpected Error! Error Code = 0x00000001");
    EXPECT_EQ(s.getUIText(u"DLG_LOG_CLEAR"), u"Clear");            // built-in English
    EXPECT_EQ(s.getUIText(u"NO_SUCH_KEY"), u"NO_SUCH_KEY");         // nothing better than the key
}

TEST(DialogStrings, TwoPlaceholdersAreRefusedToo) {
    UiFile file("[DLG_MAIN]\nDLG_MAIN_MSG_ERROR=%X and %X\n");
    DialogStrings s(u"DLG_MAIN");
    // One value is supplied, so a second %X would have no argument. The built-in format pads to
    // eight digits, hence 00ABCDEF.
    EXPECT_EQ(s.errorMessageText(0xABCDEF), u"Unexpected Error! Error Code = 0x00ABCDEF");
}

TEST(DialogStrings, HelpCommandOpensTheLanguagesFileElseTheEnglishOneWithoutAShell) {
    testenv::TempDir data;
    testenv::makeDirs(data / "Help");
    testenv::writeText(data / "Help/ENG.html", "<html>en</html>");
    testenv::writeText(data / "Help/FRA.html", "<html>fr</html>");
    const std::u16string folder = platform::fromUtf8(data.path());
    struct Case {
        const char* locale;
        std::string file;
    } cases[] = {
        {"en_US", data / "Help/ENG.html"},
        {"fr_FR", data / "Help/FRA.html"},
        {"de_DE", data / "Help/ENG.html"},  // no German help: the English one, not nothing
        {"ja_JP", data / "Help/ENG.html"},
    };
    for (const Case& c : cases) {
        // The language's file is chosen only if it exists, which is why the test writes just ENG
        // and FRA.
        HelpCommand cmd = DialogStrings::helpCommand(folder, langIdFromLocale(c.locale));
        EXPECT_EQ(cmd.program, "xdg-open") << c.locale;
        EXPECT_EQ(cmd.args, std::vector<std::string>{c.file}) << c.locale;
    }
    // A folder with blanks and quotes stays one argument.
    HelpCommand odd = DialogStrings::helpCommand(u"/tmp/a \"b\"; c", kLangEnglishUS);
    EXPECT_EQ(odd.args, std::vector<std::string>{"/tmp/a \"b\"; c/Help/ENG.html"});
}

TEST(DialogStrings, AMissingHelpViewerIsToldWithTheFilesName) {
    UiFile file("[COMMON]\nCOMMON_MSG_NOHELPVIEWER=No viewer for %s.\n[DLG_MAIN]\nDLG_MAIN_NAME=Product X\n");
    DialogStrings s(u"DLG_LOG");
    EXPECT_EQ(s.helpViewerMissingText("/usr/share/duvanel/Help/ENG.html"), u"No viewer for /usr/share/duvanel/Help/ENG.html.");
    // A translation whose text asks for a number is not used as the format.
    UiFile odd("[COMMON]\nCOMMON_MSG_NOHELPVIEWER=No viewer %d\n");
    const std::u16string text = DialogStrings(u"DLG_LOG").helpViewerMissingText("/x/Help/ENG.html");
    EXPECT_NE(text.find(u"/x/Help/ENG.html"), std::u16string::npos);
    EXPECT_EQ(text.find(u"%d"), std::u16string::npos);
}

TEST(DialogStrings, TheEnglishHelpFileLiesWhereItsResourcePointsBesideThePrograms) {
    HelpCommand cmd = DialogStrings::helpCommand(platform::fromUtf8(testenv::binDir()), kLangEnglishUS);
    // Must stop the test on failure, since args[0] is read next.
    ASSERT_EQ(cmd.args.size(), 1u);
    const std::string html = testenv::readText(cmd.args[0]);
    EXPECT_NE(html.find("<html"), std::string::npos);
    EXPECT_NE(html.find("id=\"restore\""), std::string::npos);
}
