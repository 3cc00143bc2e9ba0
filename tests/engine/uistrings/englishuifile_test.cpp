// The built-in English UI-string file: its byte form, and that it holds every key a part of
// the product reads, in the section it is read from.
#include <dirent.h>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/uistrings/EnglishUiFile.h"
#include "engine/uistrings/IniFileMgr.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

namespace {

// Turns the file's little-endian bytes into UTF-16 units, starting at 2 to leave out the byte
// order mark. The bytes 0x26 0x20 give 0x2026. An odd last byte is dropped by the i + 1 check, so
// the evenness of the size is tested separately.
std::u16string decode(std::span<const std::uint8_t> bytes) {
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return text;
}

std::u16string u16(const std::string& s) { return platform::fromUtf8(s); }

// Every key each window, the engine and the log read, by the section they read it from.
const std::map<std::string, std::vector<std::string>>& requiredKeys() {
    // Built once, on the first call, and returned by reference. A key may stand under several
    // sections, as COMMON_REMOVE does under DLG_KREL and DLG_KREL_OPTION, and has to be present in
    // each of them. Spellings such as DLG_PREIVEW_GUIDE or DLG_CONFIRM_OVERWRITE_TARTET are looked
    // up as they stand, so changing one here alone breaks the lookup.
    static const std::map<std::string, std::vector<std::string>> keys = {
        {"DLG_MAIN",
         {"DLG_MAIN_NAME", "DLG_MAIN_MSG_ERROR", "DLG_MAIN_TITLE1", "DLG_MAIN_TITLE2", "DLG_MAIN_TITLE3",
          "DLG_MAIN_TITLE4", "DLG_MAIN_TITLE5", "DLG_MAIN_BUTTON1", "DLG_MAIN_BUTTON5", "DLG_MAIN_BUTTON6",
          "DLG_MAIN_BUTTON8", "DLG_MAIN_BUTTON9", "DLG_MAIN_BUTTON_PREVIEW", "DLG_MAIN_DESC", "DLG_MAIN_WELCOME",
          "DLG_MAIN_SYNC_FAILED", "DLG_MAIN_STOP_DESC", "DLG_MAIN_MSG_INITFAILED", "DLG_MAIN_MSG_NOSELTASK",
          "DLG_MAIN_MSG_REMOVECONFIRM", "DLG_MAIN_MSG_REMOVETASKFAIL", "DLG_MAIN_MSG_STOPSYNCCONFIRM",
          "DLG_MAIN_UPDATE", "DLG_MAIN_PROC", "DLG_MAIN_COMPLETE", "DLG_BTN_EDIT", "DLG_BTN_REMOVE",
          "DLG_BTN_RESTORE", "DLG_BTN_LOG"}},
        {"COMMON",
         {"COMMON_DATA_TYPE", "COMMON_DATA_TYPE_FILE", "COMMON_DATA_TYPE_EMAIL", "COMMON_TRANSFER_TYPE",
          "COMMON_LOCAL", "COMMON_REMOTE", "COMMON_NET_TIME_OUT", "COMMON_NET_REFUSED", "COMMON_NET_FAILED",
          "COMMON_MSG_NOHELPVIEWER"}},
        {"DLG_TASKINFO",
         {"DLG_TASKINFO_TITLE", "DLG_TASKINFO_TITLE2", "DLG_TASKINFO_TASKNAME", "DLG_TASKINFO_TASKNAME1",
          "DLG_TASKINFO_TIP_TASKNAME", "DLG_TASKINFO_FOLDER1", "DLG_TASKINFO_FOLDER2", "DLG_TASKINFO_TYPE",
          "DLG_TASKINFO_TYPE1", "DLG_TASKINFO_TYPE2", "DLG_TASKINFO_TYPE3", "DLG_TASKINFO_TYPETIP",
          "DLG_TASKINFO_DATA_TYPE", "DLG_TASKINFO_DATA_TYPE_FILE", "DLG_TASKINFO_DATA_TYPE_EMAIL",
          "DLG_TASKINFO_TRANSFER_TYPE", "DLG_TASKINFO_TRANSFER_TYPE_LOCAL", "DLG_TASKINFO_TRANSFER_TYPE_P2P",
          "DLG_TASKINFO_CHOOSEFOLDER", "DLG_TASKINFO_BUTTON1", "DLG_TASKINFO_BUTTON2", "DLG_TASKINFO_BUTTON3",
          "DLG_TASKINFO_MSG_TASKNAME1", "DLG_TASKINFO_MSG_TASKNAME2", "DLG_TASKINFO_MSG_TASKNAME3",
          "DLG_TASKINFO_MSG_TASKNAME4", "DLG_TASKINFO_MSG_FOLDEREMPTY1", "DLG_TASKINFO_MSG_FOLDEREMPTY2",
          "DLG_TASKINFO_MSG_INVALIDPATH", "DLG_TASKINFO_MSG_PATH", "DLG_TASKINFO_MSG_FOLDERNOTEXIST1",
          "DLG_TASKINFO_MSG_FOLDERNOTEXIST2", "DLG_TASKINFO_MSG_FOLDERSAME", "DLG_TASKINFO_MSG_FOLDERNESTED",
          "DLG_TASKINFO_MSG_DELETE_RESTORE",
          "DLG_TASKINFO_ERROR_EMAIL_TYPE"}},
        {"DLG_OPTION",
         {"DLG_OPTION_TITLE", "DLG_OPTION_TAB1", "DLG_OPTION_TAB2", "DLG_OPTION_BUTTON1", "DLG_OPTION_BUTTON2",
          "DLG_OPTION_NAMEFILTER", "DLG_OPTION_NAMEDESC", "DLG_OPTION_ATTRIBFILTER", "DLG_OPTION_ATTRIB1",
          "DLG_OPTION_ATTRIB2", "DLG_OPTION_ATTRIB3", "DLG_OPTION_DATEFILTER", "DLG_OPTION_DATEFROM",
          "DLG_OPTION_DATETO", "DLG_OPTION_TITLE_FILTER", "DLG_OPTION_SENDER_FILTER", "DLG_OPTION_SENDER_GUIDE",
          "DLG_OPTION_EMAIL_DATE_FILTER", "DLG_OPTION_CHECKDEFAULT", "DLG_OPTION_CHECKDELETE",
          "DLG_OPTION_DELETEDESC", "DLG_OPTION_CHECKOVERWRITE", "DLG_OPTION_OVERWRITEDESC",
          "DLG_OPTION_RESTORE_SIZE", "DLG_OPTION_RESTORE_ENABLE", "DLG_OPTION_SCHEDULE_GUIDE",
          "DLG_OPTION_OTHERS_SCHEDULE_STATIC1", "DLG_OPTION_OTHERS_SCHEDULE_STATIC2",
          "DLG_OPTION_OTHERS_SCHEDULE_STATIC3", "DLG_OPTION_OTHERS_SCHEDULE_STATIC4",
          "DLG_OPTION_OTHERS_SCHEDULE_STATIC5", "DLG_OPTION_OTHERS_PORT", "DLG_OPTION_MSG_RESTORE_DELETE",
          "DLG_OPTION_SCHEDULE_MSG"}},
        {"LOG",
         {"LOG_TASKNAME", "LOG_FOLDER1", "LOG_FOLDER2", "LOG_SYNC_TYPE", "LOG_SYNC_SUCCESS", "LOG_SYNC_FAILED",
          "LOG_SYNC_CREATE1", "LOG_SYNC_CREATE2", "LOG_SYNC_CREATE3", "LOG_SYNC_DELETE1", "LOG_SYNC_DELETE2",
          "LOG_SYNC_DELETE3", "LOG_SYNC_OVERWRITE", "LOG_SYNC_LINK", "LOG_SUM_CREATE1", "LOG_SUM_CREATE2", "LOG_SUM_DELETE1",
          "LOG_SUM_DELETE2", "LOG_SUM_OVERWRITE", "LOG_SUM_SKIP", "LOG_SUM_FAILED", "LOG_SUM_RESULT",
          "LOG_SUM_SIZE", "LOG_SYNC_ERROR", "LOG_SYNC_CREATEFILEERROR", "LOG_TITLE_SCHEDULE", "LOG_TITLE_RESTORE",
          "LOG_TITLE_SAVE", "LOG_ERROR_NET_BREAK", "LOG_ERROR_NET_LOCKED", "LOG_ERROR_RESTORE_TOO_SMALL",
          "LOG_ERROR_RESTORE_FULL"}},
        {"DLG_PREVIEW",
         {"DLG_PREVIEW_TITLE", "DLG_PREIVEW_GUIDE", "DLG_PREIVEW_LIST1", "DLG_PREIVEW_LIST2", "DLG_PREIVEW_LIST3",
          "DLG_PREIVEW_LIST4", "DLG_PREIVEW_LIST5", "DLG_PREIVEW_CREATE", "DLG_PREVIEW_DELETE",
          "DLG_PREVIEW_OVERWRITE", "DLG_PREVIEW_SUCCESS", "DLG_PREVIEW_FAILED", "DLG_PREIVEW_ONGOING",
          "DLG_PREVIEW_SKIP", "DLG_PREIVEW_RESULT", "DLG_PREIVEW_TOTAL", "DLG_PREIVEW_MSG1", "DLG_PREIVEW_WAIT",
          "DLG_PREIVEW_EMPTY", "DLG_PREIVEW_SUCCESS", "DLG_PREIVEW_RUN_SUCCESS", "DLG_PREVIEW_START",
          "DLG_PREVIEW_STOP", "DLG_PREIVEW_FAILED", "DLG_PREVIEW_SYNC_FAILED", "DLG_PREVIEW_S3S4_DESC",
          "DLG_PREVIEW_MSG_STOPPREVIEWCONFIRM"}},
        {"DLG_SAVE",
         {"DLG_SAVE_TITLE", "DLG_SAVE_GUIDE", "DLG_SAVE_RESTORE_TIME", "DLG_SAVE_LIST1", "DLG_SAVE_LIST2",
          "DLG_SAVE_LIST3", "DLG_SAVE_LIST4", "DLG_SAVE_LIST5", "DLG_SAVE_LIST6", "DLG_SAVE_LIST7", "DLG_SAVE_LIST8",
          "DLG_SAVE_LIST_TEXT1", "DLG_SAVE_LIST_TEXT2", "DLG_SAVE_LIST_TEXT3", "DLG_SAVE_BTN_EXTRACT",
          "DLG_SAVE_BROWSE", "DLG_SAVE_LOADING", "DLG_SAVE_FAILED", "DLG_SAVE_SUCCESS", "DLG_SAVE_EMPTY",
          "DLG_SAVE_STOP", "DLG_SAVE_S3S4_DESC", "DLG_SAVE_MSG_INVALIDPATH"}},
        {"DLG_CONFIRM",
         {"DLG_CONFIRM_DEL_TITLE", "DLG_CONFIRM_DEL_EMAIL_TITLE", "DLG_CONFIRM_DEL_DESC", "DLG_CONFIRM_DEL_DESC_EMAIL",
          "DLG_CONFIRM_DEL_FILE_NAME", "DLG_CONFIRM_DEL_EMAIL_NAME", "DLG_CONFIRM_DATE_MODIFIED",
          "DLG_CONFIRM_DATE_RECEIVED", "DLG_CONFIRM_TASKNAME", "DLG_CONFIRM_FILE_LOCATION", "DLG_CONFIRM_SIZE",
          "DLG_CONFIRM_DOFORALL", "DLG_CONFIRM_DEL_BTN_DELETE", "DLG_CONFIRM_BUTTON_SKIP",
          "DLG_CONFIRM_OVERWRITE_TITLE", "DLG_CONFIRM_OVERWRITE_DESC_BIWAY", "DLG_CONFIRM_OVERWRITE_DESC_ONEWAY",
          "DLG_CONFIRM_OVERWRITE_NEW", "DLG_CONFIRM_OVERWRITE_OLD", "DLG_CONFIRM_OVERWRITE_SOURCE",
          "DLG_CONFIRM_OVERWRITE_TARTET", "DLG_CONFIRM_OVERWRITE_BTN_OVERWRITE"}},
        {"DLG_RESTORE",
         {"DLG_RESTORE_TITLE", "DLG_RESTORE_GUIDE", "DLG_RESTORE_TASKNAME", "DLG_RESTORE_DATA_TYPE",
          "DLG_RESTORE_TRANSFER_TYPE", "DLG_RESTORE_FOLDER1", "DLG_RESTORE_FOLDER2", "DLG_RESTORE_LIST1",
          "DLG_RESTORE_LIST2", "DLG_RESTORE_LIST3", "DLG_RESTORE_BTN_DETAIL", "DLG_RESTORE_MSG1",
          "DLG_RESTORE_FAILED", "DLG_RESTORE_SUCCESS", "DLG_RESTORE_S3S4_DESC", "DLG_RESTORE_STOP",
          "DLG_RESTORE_DATA_TYPE_FILE", "DLG_RESTORE_DATA_TYPE_EMAIL", "DLG_RESTORE_TRANSFER_TYPE_LOCAL",
          "DLG_RESTORE_TRANSFER_TYPE_P2P"}},
        {"DLG_KREL",
         {"DLG_KREL_TITLE", "DLG_KREL_GUIDE", "DLG_KREL_FOLDER", "DLG_KREL_FOLDER_GUIDE", "DLG_KREL_ADD",
          "DLG_KREL_EMAIL", "DLG_KREL_EMAIL_GUIDE", "DLG_KREL_BTN_APPLY", "DLG_KREL_BROWSE", "DLG_KREL_SETTINGS",
          "DLG_KREL_INALREADYOPEN", "DLG_KREL_FIREWALL", "DLG_KREL_PORTOCCUPY", "DLG_KREL_BALLOON",
          "DLG_KREL_EXITWARNING", "COMMON_REMOVE", "COMMON_OPTION", "COMMON_HELP", "COMMON_OK", "COMMON_CANCEL",
          "COMMON_ABOUT", "COMMON_EXIT"}},
        {"DLG_REMOTE",
         {"DLG_REMOTE_TITLE", "DLG_REMOTE_DESCRIPTION", "DLG_REMOTE_RADIO_SELECT", "DLG_REMOTE_RADIO_INPUT",
          "DLG_REMOTE_IP", "DLG_REMOTE_HOST_NAME", "DLG_REMOTE_BTN_REFRESH", "DLG_REMOTE_BTN_CONNECT",
          "DLG_REMOTE_SETUP", "DLG_REMOTE_MSG1", "DLG_REMOTE_MSG2", "DLG_REMOTE_MSG3", "DLG_REMOTE_MSG4",
          "DLG_REMOTE_MSG5", "DLG_REMOTE_CANCEL"}},
        {"DLG_REQUEST",
         {"DLG_REQUEST_TITLE", "DLG_REQUEST_GUIDE", "DLG_REQUEST_USRNAME", "DLG_REQUEST_TRUST", "DLG_REQUEST_ACCEPT",
          "DLG_REQUEST_DENY", "COMMON_HOST_NAME", "COMMON_IP_ADDRESS"}},
        {"DLG_ABOUT",
         {"DLG_ABOUT_TITLE", "DLG_ABOUT_VER", "DLG_ABOUT_COPY", "DLG_ABOUT_BTN_OK", "DLG_ABOUT_TITLE_KREL",
          "DLG_ABOUT_VER_KREL"}},
        {"DLG_LOG", {"DLG_LOG_TITLE", "DLG_LOG_CLOSE", "DLG_LOG_CLEAR"}},
        {"DLG_BROWSE",
         {"DLG_BROWSER_TITLE", "DLG_BROWSER_OK", "DLG_BROWSER_CANCEL", "DLG_BROWSER_FOLDER_DESC1",
          "DLG_BROWSER_FOLDER_DESC2", "DLG_BROWSER_MSG_NOFOLDER"}},
        {"GLOBAL_MSG", {"GLOBAL_MSG_RESTORE_DELETE", "GLOBAL_MSG_RESTORE_DELETE_CONFIRM"}},
        {"DLG_KREL_OPTION",
         {"COMMON_OPTION", "COMMON_HOST_NAME", "DLG_REQUEST_USRNAME", "COMMON_REMOVE", "DLG_KREL_OPTION_TRUST",
          "DLG_KREL_PORT", "DLG_KREL_OPTION_AUTORUN", "COMMON_OK", "COMMON_CANCEL", "DLG_KREL_TITLE",
          "DLG_KREL_RESTARTAPPLICATION"}},
        {"DLG_KREL_MENU", {"DLG_KREL_SETTINGS", "COMMON_ABOUT", "COMMON_EXIT"}},
    };
    return keys;
}

// Texts that callers use as formats, with the conversions they pass.
struct FormatKey {
    // Section and key are both needed for the lookup, because a key is found within its section.
    const char* section;
    const char* key;
    // The conversion letters expected in the text, without flags or width. Case is not told apart
    // for hexadecimal: "0x%08X" and "0x%08x" are both listed as "x".
    const char* placeholders;
};
// A text that gains a conversion must be added here, and one that loses its conversion taken out;
// the placeholder test checks both directions.
constexpr FormatKey kFormats[] = {
    {"DLG_MAIN", "DLG_MAIN_MSG_ERROR", "x"},   {"DLG_MAIN", "DLG_MAIN_COMPLETE", "d"},
    {"DLG_TASKINFO", "DLG_TASKINFO_TASKNAME", "d"}, {"LOG", "LOG_SYNC_ERROR", "x"},
    {"DLG_SAVE", "DLG_SAVE_GUIDE", "s"},       {"DLG_KREL", "DLG_KREL_PORTOCCUPY", "d"},
    {"DLG_KREL", "DLG_KREL_BALLOON", "s"},     {"COMMON", "COMMON_MSG_NOHELPVIEWER", "s"},
    {"DLG_BROWSE", "DLG_BROWSER_MSG_NOFOLDER", "s"},
};

// Returns the text as a user would see it, with its escapes resolved and in UTF-8. An absent key
// gives "<missing>" instead of dereferencing an empty optional, so the comparison fails with a
// readable message.
std::string text(const char* section, const char* key) {
    auto t = builtInUiText(u16(section), u16(key));
    return t ? platform::toUtf8(CIniFileMgr::unescapeString(*t)) : "<missing>";
}

// Walks the tree depth first and appends to the caller's list. A folder that cannot be opened adds
// nothing and raises no error, so the caller has to check that the list is not empty.
void collectSources(const std::string& dir, std::vector<std::string>& files) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        // These two entries lead back to the folder itself and its parent; following them would
        // make the recursion endless.
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        struct stat st {};
        // An entry that cannot be examined, such as a link with no target, is passed over and the
        // walk goes on.
        if (::stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) collectSources(path, files);
        else if (name.ends_with(".cpp") || name.ends_with(".h")) files.push_back(path);
    }
    ::closedir(d);
}

} // namespace

TEST(EnglishUiFileTest, IsUtf16WithByteOrderMarkAndCrLfLines) {
    auto bytes = englishUiFile();
    // Stops the test before the first bytes are indexed if the file is empty or cut short.
    ASSERT_GT(bytes.size(), 2000u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    EXPECT_EQ(bytes.size() % 2, 0u);
    std::u16string t = decode(bytes);
    // Checks the pairing from both sides: a line feed needs a carriage return before it, and a
    // carriage return needs a line feed after it. The index bounds come first in each condition,
    // so a lone one at the start or end of the text fails without reading outside it.
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == u'\n') {
            ASSERT_TRUE(i > 0 && t[i - 1] == u'\r') << "bare line feed at unit " << i;
        }
        if (t[i] == u'\r') {
            ASSERT_TRUE(i + 1 < t.size() && t[i + 1] == u'\n') << "bare carriage return at unit " << i;
        }
    }
    EXPECT_TRUE(t.ends_with(u"\r\n"));
}

TEST(EnglishUiFileTest, EveryLineIsASectionOrAKeyAndNoKeyRepeats) {
    std::u16string t = decode(englishUiFile());
    // Holds two kinds of entry: "[LOG" for a section and "LOG/LOG_TASKNAME" for a key. The leading
    // bracket keeps sections apart from keys, and the section prefix lets the same key appear in
    // different sections.
    std::set<std::string> seen;
    std::string section;
    std::size_t pos = 0;
    while (pos < t.size()) {
        // Relies on the text ending in CR LF, which the test above checks, so that a line end is
        // found for the last line too. Adding 2 then steps over the pair to the start of the next
        // line.
        std::size_t end = t.find(u"\r\n", pos);
        std::string line = platform::toUtf8(t.substr(pos, end - pos));
        pos = end + 2;
        if (line.empty()) continue;
        if (line.front() == '[') {
            ASSERT_EQ(line.back(), ']') << line;
            // Cuts off both brackets: "[LOG]" has 5 characters, and 3 of them from position 1 give
            // "LOG".
            section = line.substr(1, line.size() - 2);
            EXPECT_TRUE(seen.insert("[" + section).second) << "section twice: " << section;
            continue;
        }
        // The first equals sign divides key from text, so a text may hold further ones. A key
        // ahead of the first section fails as well, since it would belong to nothing.
        auto eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << line;
        ASSERT_FALSE(section.empty()) << line;
        EXPECT_TRUE(seen.insert(section + "/" + line.substr(0, eq)).second) << "key twice: " << line;
        // For "A=" the sign is at 1 and the size is 2, which is not greater than 2, so an empty
        // text is reported.
        EXPECT_GT(line.size(), eq + 1) << "empty text: " << line;
    }
}

// Starts from the table of required keys and asks for each in its own section, so a key that sits
// in the wrong section counts as absent.
TEST(EnglishUiFileTest, HoldsEveryKeyInTheSectionItIsReadFrom) {
    for (const auto& [section, keys] : requiredKeys()) {
        for (const std::string& key : keys) {
            // EXPECT lets the loop go on, so one run lists all the keys that are absent. The check
            // on t below keeps an absent one from being dereferenced.
            auto t = builtInUiText(u16(section), u16(key));
            EXPECT_TRUE(t.has_value()) << "[" << section << "] " << key;
            if (t) {
                EXPECT_FALSE(t->empty()) << "[" << section << "] " << key;
            }
        }
    }
}

TEST(EnglishUiFileTest, EveryKeyNamedInTheSourcesExists) {
    // A key literal in any source of the product must name a key (or section) of the built-in file.
    const char* root = std::getenv("DUVA_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    std::vector<std::string> files;
    collectSources(std::string(root) + "/src", files);
    // A wrong path gives an empty list, and the loop over it would then succeed without reading a
    // single source.
    ASSERT_FALSE(files.empty());
    std::set<std::string> fileKeys;
    // Sections and keys go into one set, so this test shows that a name exists, not that it is
    // read from the right section. That pairing is covered by the table of required keys.
    for (const auto& [section, key] : builtInUiKeys()) {
        fileKeys.insert(platform::toUtf8(section));  // section names match the pattern too
        fileKeys.insert(platform::toUtf8(key));
    }
    // Group 1 is the name without its quotes, and the optional u covers UTF-16 literals. The raw
    // string has the delimiter "re" because the pattern itself contains a parenthesis followed by
    // a quote, which would end a plain raw string. The match knows nothing of comments or of names
    // put together from pieces: a literal "LOG_SUM_" would have to be a key itself.
    const std::regex literal(R"re(u?"((?:DLG|LOG|COMMON|GLOBAL_MSG)_[A-Z0-9_]+)")re");
    std::size_t found = 0;
    for (const std::string& f : files) {
        // The iterator below keeps positions inside this string, so it has to be a named variable
        // that outlives the loop.
        std::string src = testenv::readText(f);
        for (auto it = std::sregex_iterator(src.begin(), src.end(), literal); it != std::sregex_iterator(); ++it) {
            ++found;
            EXPECT_TRUE(fileKeys.count((*it)[1].str())) << (*it)[1].str() << " in " << f;
        }
    }
    // Guards against a pattern that has stopped matching, in which case the loop would check
    // nothing and still succeed.
    EXPECT_GT(found, 30u);  // the log's own keys at least
}

TEST(EnglishUiFileTest, FormatsHoldExactlyThePlaceholdersTheirCallersPass) {
    // Collects the keys that are allowed to carry conversions. It records the key without its
    // section, so the second loop skips a listed key in whatever section it stands.
    std::set<std::string> formats;
    for (const FormatKey& f : kFormats) {
        auto t = builtInUiText(u16(f.section), u16(f.key));
        // The lookup has to succeed before the text is dereferenced on the next line, hence
        // ASSERT.
        ASSERT_TRUE(t) << f.key;
        EXPECT_TRUE(platform::hasPlaceholders(*t, f.placeholders)) << f.key;
        formats.insert(f.key);
    }
    // No other text may carry a conversion: it would be shown with a stray directive.
    for (const auto& [section, key] : builtInUiKeys()) {
        if (formats.count(platform::toUtf8(key))) continue;
        auto t = builtInUiText(section, key);
        // The pair comes from the built-in file's own list, so the lookup is expected to find it.
        // An empty result from placeholders means that the text has no conversion.
        EXPECT_EQ(platform::placeholders(*t), "") << platform::toUtf8(key);
    }
}

// Compares texts letter for letter, including the leading space in LOG_ERROR_RESTORE_FULL and
// spellings such as "maxisum" and "delelte". A change of wording in the built-in file therefore
// has to be made here too.
TEST(EnglishUiFileTest, QuotedTextsAreTakenExactly) {
    EXPECT_EQ(text("DLG_MAIN", "DLG_MAIN_MSG_ERROR"), "Unexpected Error! Error Code = 0x%08X");
    EXPECT_EQ(text("LOG", "LOG_SYNC_ERROR"), "The Error code is 0x%08x");
    EXPECT_EQ(text("LOG", "LOG_ERROR_RESTORE_FULL"), " The backup folder remain space is not enough for current task.");
    EXPECT_EQ(text("LOG", "LOG_ERROR_RESTORE_TOO_SMALL"), "The backup folder maxisum size is too small for current task.");
    EXPECT_EQ(text("GLOBAL_MSG", "GLOBAL_MSG_RESTORE_DELETE_CONFIRM"),
              "There is error occurred during restore, do you want to delelte this restore point?");
    // The three dots are the single character U+2026, not three full stops.
    EXPECT_EQ(text("DLG_SAVE", "DLG_SAVE_BTN_EXTRACT"), "Extract selected items\u2026");
    // The line break appears after text() has resolved the escapes. In the file it has to be
    // stored in escaped form, because there a line end closes the entry.
    EXPECT_EQ(text("DLG_TASKINFO", "DLG_TASKINFO_MSG_TASKNAME3"),
              "A task name cannot contain any of the following characters:\n\\ / : * ? \" < > |");
    // Takes a text all the way through formatting: its one conversion is filled with 3 and the
    // result converted back to UTF-8 for the comparison.
    EXPECT_EQ(platform::toUtf8(platform::format(u16(text("DLG_TASKINFO", "DLG_TASKINFO_TASKNAME")), 3)), "Task 3");
    EXPECT_EQ(text("LOG", "LOG_SYNC_CREATE3"), "Import Email");
    EXPECT_EQ(text("LOG", "LOG_SYNC_DELETE3"), "Delete Email");
}

namespace {

// Words that name a Windows program, place or mechanism: on Linux a text holding one points
// the user at something that is not there.
constexpr const char* kWindowsOnlyWords[] = {
    "Windows", "Outlook", "Explorer", "registry", ".chm", "hh.exe", ".exe", "Office", "Control Panel",
    "My Computer", "My Documents", "Recycle Bin", "Start menu", "Network Neighborhood", "Win32", "MAPI",
};

// Returns the words from the list that occur in the text, in the order of the list and at most
// once each, so a result can be compared with an exact vector.
std::vector<std::string> windowsWordsIn(const std::string& text) {
    // Compiling the expressions is costly and this function runs once for each text, so they are
    // built on the first call and kept.
    static const std::vector<std::pair<std::string, std::regex>> patterns = [] {
        std::vector<std::pair<std::string, std::regex>> out;
        // Each word must be bordered by the start or end of the text or by something other than a
        // letter, and case is ignored. "Outlook" is thus found in "Share Outlook Email" but not in
        // "outlooks". Full stops in a word are escaped first, so ".chm" becomes "\.chm" and does
        // not match some other character in that place.
        for (const char* word : kWindowsOnlyWords)
            out.emplace_back(word, std::regex(std::string("(^|[^A-Za-z])") +
                                                  std::regex_replace(word, std::regex(R"([.])"), R"(\.)") + "($|[^A-Za-z])",
                                              std::regex::icase | std::regex::optimize));
        return out;
    }();
    std::vector<std::string> found;
    for (const auto& [word, pattern] : patterns)
        if (std::regex_search(text, pattern)) found.push_back(word);
    return found;
}

// Reads the expected names from a fixture with one "SECTION/KEY" on a line; blank lines and those
// that start with # are left out. It returns an empty set when the variable is unset, since a
// function with a result cannot use ASSERT. The caller's size check turns that into a failure.
std::set<std::string> keyFixture() {
    const char* root = std::getenv("DUVA_SOURCE_DIR");
    std::set<std::string> keys;
    if (!root) return keys;
    std::istringstream lines(testenv::readText(std::string(root) + "/tests/engine/uistrings/fixtures/ENG.keys"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') keys.insert(line);
    return keys;
}

} // namespace

TEST(EnglishUiFileTest, VisibleTextsNameNothingThatOnlyWindowsHas) {
    // Tries the scan on a known hit and a known miss before relying on it, because a scan that
    // finds nothing would let the loop below succeed.
    ASSERT_EQ(windowsWordsIn("Share Outlook Email"), std::vector<std::string>{"Outlook"});  // the scan itself
    ASSERT_TRUE(windowsWordsIn("Windowsill and outlooks").empty());
    for (const auto& [section, key] : builtInUiKeys()) {
        if (section == u"GENERAL") continue;  // not shown: the file's own name for its language
        // Escapes are resolved first, so the scan sees words as a user does and not joined to the
        // letters of an escape sequence.
        const std::string shown = platform::toUtf8(CIniFileMgr::unescapeString(*builtInUiText(section, key)));
        // Comparing with an empty vector, rather than asking whether the result is empty, makes
        // gtest print the words that were found.
        EXPECT_EQ(windowsWordsIn(shown), std::vector<std::string>{})
            << platform::toUtf8(section) << "/" << platform::toUtf8(key) << ": " << shown;
    }
}

TEST(EnglishUiFileTest, TheKeysAreTheOnesTranslationsAndCallersKnow) {
    const std::set<std::string> expected = keyFixture();
    // An unset variable or an unreadable fixture shows up here as a set that is too small, ahead
    // of the long comparison below.
    ASSERT_GT(expected.size(), 300u);
    std::set<std::string> keys;
    for (const auto& [section, key] : builtInUiKeys()) keys.insert(platform::toUtf8(section) + "/" + platform::toUtf8(key));
    // Equality works in both directions: a key dropped from the built-in file fails, and so does a
    // new one that the fixture does not list. Adding or renaming a key therefore means changing
    // the fixture as well.
    EXPECT_EQ(keys, expected);
}

TEST(EnglishUiFileTest, TheHelpNamesNothingThatOnlyWindowsHas) {
    const char* root = std::getenv("DUVA_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    // Reads the help page from the source tree, so the result does not depend on an installed
    // copy.
    std::string page = testenv::readText(std::string(root) + "/src/ui/help/ENG.html");
    // Searched in the raw page, before the tags are taken out. An empty page fails here, where the
    // scan for words alone would accept it.
    ASSERT_NE(page.find("duvamsg"), std::string::npos);  // where mail stores come from
    // Each tag becomes a space and not nothing, so that words on either side stay apart:
    // "Open<br>Outlook" turns into "Open Outlook" and is found, while "OpenOutlook" would not be.
    // Attribute values such as link targets disappear along with their tags.
    page = std::regex_replace(page, std::regex("<[^>]*>"), " ");  // what a reader sees
    EXPECT_EQ(windowsWordsIn(page), std::vector<std::string>{});
}
