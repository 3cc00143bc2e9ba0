/*
 * Runs CSyncLog against a temporary home with a fixed clock and compares whole log files, time
 * stamps included. The fixture first installs the English UI strings, then lets the log load its
 * texts from them, and puts the shared string settings back afterwards. A test opens a task's log
 * by number, writes entries and mostly closes it before reading the file, because ordinary lines
 * may still be waiting in memory. Other tests edit the UI-string file and load a second log object
 * to see which texts are accepted.
 */
#include <algorithm>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/ResultCodes.h"
#include "common/records/TaskContext.h"
#include "engine/synclog/SyncLog.h"
#include "engine/uistrings/EnglishUiFile.h"
#include "engine/uistrings/IniFileMgr.h"
#include "engine/uistrings/UiStartup.h"
#include "platform/error/Win32Error.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

namespace {

// The stamp below is this same moment written out, so the two must be changed together. It holds
// only with TZ set to UTC.
constexpr std::time_t kNow = 1700000000;  // 2023/11/14 22:13:20 UTC
const std::string kStamp = "2023/11/14 22:13:20 ";
const std::string kDashes(38, '-');

// The CIniFileMgr instance is shared by the whole process. Its folder and language are saved as
// the members are built, before SetUp changes them, and restored in TearDown so that later tests
// are not affected.
class SyncLogTest : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    testenv::ScopedEnv env{{{"TZ", "UTC"}, {"LC_ALL", "C"}}};
    testenv::TempDir program;
    CIniFileMgr* ini = CIniFileMgr::getInstance();
    std::u16string savedFolder = ini->programFolder();
    LANGID savedLanguage = ini->language();
    CSyncLog log;

    void SetUp() override {
        ::tzset();
        // The order matters: folder and language decide which string file is set up, and the log
        // reads its texts from that file in initialize.
        ini->setProgramFolder(platform::fromUtf8(program.path()));
        ini->setLanguage(kLangEnglishUS);
        ASSERT_EQ(initUIStringTable(false, u""), S_OK);
        ASSERT_EQ(log.initialize(), S_OK);
        log.setClock([] { return kNow; });
    }
    void TearDown() override {
        ini->setProgramFolder(savedFolder);
        ini->setLanguage(savedLanguage);
    }
    // The number is padded to four digits in both the folder and the file name: 7 gives
    // /Logs/0007/DuvaLog_0007.log.
    std::string logFile(int n) const {
        char name[64];
        std::snprintf(name, sizeof name, "/Logs/%04d/DuvaLog_%04d.log", n, n);
        return home.dataHome() + "/BRIMVALE/Duvanel/2.0" + name;
    }
    // The file without its byte-order mark.
    std::string body(int n) const {
        std::string all = testenv::readText(logFile(n));
        // With a start position of 0, rfind can match only at the beginning, so a mark further on
        // does not count.
        EXPECT_EQ(all.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte-order mark";
        return all.size() >= 3 ? all.substr(3) : all;
    }
    // Replaces the UI-string file by the built-in one with `edit` applied to its text.
    void useEditedUiFile(const std::u16string& from, const std::u16string& to) {
        // Starts from the built-in text on each call, so edits do not add up. Only the first
        // occurrence is replaced. A log object sees the change only if it is initialized
        // afterwards.
        auto bytes = englishUiFile();
        std::u16string text;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        auto at = text.find(from);
        // A fatal assertion leaves this helper but not the test that called it; the string file
        // then stays as it was.
        ASSERT_NE(at, std::u16string::npos);
        text.replace(at, from.size(), to);
        // Written back in the form it was read: the mark FF FE, then each unit with its low byte
        // first.
        std::vector<std::uint8_t> out{0xFF, 0xFE};
        for (char16_t c : text) {
            out.push_back(static_cast<std::uint8_t>(c));
            out.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        testenv::writeBytes(program / "UIStrings/ENG.ini", out);
    }
};

std::string lines(std::initializer_list<std::string> entries) {
    std::string out;
    for (const std::string& e : entries) out += kStamp + e;
    return out;
}

} // namespace

// A key missing from the built-in file would make initialize fail even with an untouched string
// file. The fixed count has to be raised when a key is added.
TEST_F(SyncLogTest, ReadsOnlyKeysTheBuiltInFileHas) {
    for (auto [section, key] : CSyncLog::uiKeys())
        EXPECT_TRUE(builtInUiText(section, key)) << platform::toUtf8(section) << " " << platform::toUtf8(key);
    EXPECT_EQ(CSyncLog::uiKeys().size(), 37u);
}

// Closing with uninitialize keeps the loaded texts, so the log can be opened again without
// initialize. The second opening must append and add no second mark. A line written while no log
// is open is dropped.
TEST_F(SyncLogTest, TwoRunsAppendToOneFileWithOneByteOrderMark) {
    std::u16string path;
    ASSERT_EQ(CSyncLog::getLogFileName(7, path), S_OK);
    EXPECT_EQ(platform::toUtf8(path), logFile(7));

    ASSERT_EQ(log.openLogFile(7), S_OK);
    log.writeLine(u"first run\n");
    ASSERT_EQ(log.uninitialize(), S_OK);
    ASSERT_EQ(log.openLogFile(7), S_OK);
    log.writeLine(u"second run\n");
    ASSERT_EQ(log.uninitialize(), S_OK);
    log.writeLine(u"not open\n");

    std::string all = testenv::readText(logFile(7));
    EXPECT_EQ(all, "\xEF\xBB\xBF" + lines({"first run\n", "second run\n"}));
}

TEST_F(SyncLogTest, ItemLinesAreWrittenExactly) {
    ASSERT_EQ(log.openLogFile(3), S_OK);
    // The percent signs in the name are data, not placeholders. Running the finished line through
    // a formatter again would take "%s" for an argument that does not exist.
    log.writeLine(u"[%s] %s: %s\n", u"Successful", u"Create File", u"/b/100% sure %s.txt");
    log.writeLine(u"[%s] %s: %s\n", u"Successful", u"Create Directory", u"/b/\u00e9t\u00e9");
    log.uninitialize();
    EXPECT_EQ(body(3), lines({"[Successful] Create File: /b/100% sure %s.txt\n",
                              "[Successful] Create Directory: /b/\xC3\xA9t\xC3\xA9\n"}));
    EXPECT_TRUE(log.noError());
}

// A name cannot forge an entry: its line breaks and other control characters are shown, not
// written, so each item is one line.
TEST_F(SyncLogTest, ControlCharactersInNamesAreShownNotWritten) {
    ASSERT_EQ(log.openLogFile(3), S_OK);
    const std::u16string forged = u"/t/x\n2026/12/17 06:40:52 [Successful] Delete File: /home/u/thesis.tex";
    log.writeLine(u"[%s] %s: %s\n", u"Successful", u"Create File", forged);
    // Unlike the writeLine formats, this one has no line break: writeError adds the error text and
    // ends the entry itself. U+0085 and U+2028 are included because some readers treat them as
    // line ends too.
    log.writeError(E_ACCESSDENIED, u"[%s] %s: %s", u"Failed", u"Delete File", u"/t/a\rb\tc\x7f\x85\u2028d");
    log.uninitialize();
    const std::string text = body(3);
    // Two entries, two line breaks. Each control character turns into visible text, such as the
    // four characters \x0A for a line feed.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_EQ(text, lines({"[Successful] Create File: /t/x\\x0A2026/12/17 06:40:52 [Successful] Delete File: "
                           "/home/u/thesis.tex\n",
                           "[Failed] Delete File: /t/a\\x0Db\\x09c\\x7F\\x85\\u2028d -Access is denied.\n"}));
}

// Both headers go to one log, with the task's direction, data type and transfer type changed in
// between. Only the scheduled run gets a title and a second closing rule; the plain run ends at
// its first.
TEST_F(SyncLogTest, HeaderNamesTheTaskAndTheRunKind) {
    _DUVA_TASK_DATA task;
    task.taskName = u"T1";
    task.folder1 = u"/a";
    task.folder2 = u"\\\\pc2\\/srv/share";
    task.direction = SYNC_DIRECTION_BOTH;
    task.dataType = DATA_TYPE_FILE;
    task.transferType = TRANSFER_TYPE_REMOTE;
    ASSERT_EQ(log.openLogFile(1), S_OK);
    log.writeHeader(task, LOG_RUN_SCHEDULED);
    task.direction = SYNC_DIRECTION_2_TO_1;
    task.dataType = DATA_TYPE_EMAIL;
    task.transferType = TRANSFER_TYPE_LOCAL;
    log.writeHeader(task, LOG_RUN_SYNC);
    log.uninitialize();
    EXPECT_EQ(body(1), lines({kDashes + "\n", "Task Name:\tT1\n", "Folder 1:\t/a\n", "Folder 2:\t\\\\pc2\\/srv/share\n",
                              "Sync Type:\tBoth ways\n", "Data Type:\tFile\n", "Transfer Type:\tRemote\n",
                              "Start:\t11/14/23 22:13:20\n", kDashes + "\n", "Scheduled Synchronization\n",
                              kDashes + "\n",
                              kDashes + "\n", "Task Name:\tT1\n", "Folder 1:\t/a\n", "Folder 2:\t\\\\pc2\\/srv/share\n",
                              "Sync Type:\tFolder 2 to Folder 1\n", "Data Type:\tEmail\n",
                              "Transfer Type:\tLocal\n", "Start:\t11/14/23 22:13:20\n", kDashes + "\n"}));
}

TEST_F(SyncLogTest, SummaryLinesForFileAndMailTasks) {
    _DUVA_TASK_CONTEXT context;
    context.task.dataType = DATA_TYPE_FILE;
    context.counters.created = 3;
    context.counters.deleted = 1;
    context.counters.overwritten = 2;
    context.counters.skipped = 4;
    context.counters.failed = 1;
    context.counters.foldersCreated = 2;
    context.counters.foldersDeleted = 1;
    // The counters add up to this: 3 + 1 + 2 + 4 + 1 + 2 + 1 = 14. One planned item is left over,
    // hence 14/15.
    context.counters.done = 14;
    context.counters.plannedTotal = 15;
    // Three and a half times 1048576, which must print as 3.5.
    context.counters.bytesCopied = 3 * 1048576 + 524288;
    ASSERT_EQ(log.openLogFile(2), S_OK);
    log.writeSummary(context);
    // The same counters written for mail: created and deleted items get mail wording, and the
    // overwritten count has no line.
    context.task.dataType = DATA_TYPE_EMAIL;
    context.counters.bytesCopied = 0;
    log.writeSummary(context);
    log.uninitialize();
    // Every line but the size adds up to what was processed, folders included.
    EXPECT_EQ(body(2), lines({kDashes + "\n", "Created Files:\t   3\n", "Deleted Files:\t   1\n",
                              "Overwritten Files:\t   2\n", "Created Directories:\t   2\n",
                              "Deleted Directories:\t   1\n", "Skipped:\t   4\n", "Failed:\t   1\n",
                              "Processed:\t  14/15\n", "Transferred (MB):\t 3.5\n", kDashes + "\n\n",
                              kDashes + "\n", "Import Email:\t   3\n", "Delete Email:\t   1\n",
                              "Created Directories:\t   2\n", "Deleted Directories:\t   1\n", "Skipped:\t   4\n",
                              "Failed:\t   1\n", "Processed:\t  14/15\n", "Transferred (MB):\t 0.0\n",
                              kDashes + "\n\n"}));
}

TEST_F(SyncLogTest, ErrorLinesCarryTheTextOfTheirCode) {
    std::u16string denied = platform::systemErrorText(5);
    ASSERT_FALSE(denied.empty());
    // The system's text may or may not end in a line break, while the log entry must have exactly
    // one.
    if (denied.back() != u'\n') denied += u'\n';

    ASSERT_EQ(log.openLogFile(4), S_OK);
    // The low 16 bits of 0x80070005 are 5, the system code asked for above.
    log.writeError(makeHResult(0x80070005u), u"[%s] %s: %s", u"Failed", u"Delete File", u"/t/50%d");
    log.writeError(E_NET_LOCKED, u"locked");
    log.writeError(E_RESTORE_FULL, u"full");
    // A code without a text of its own falls back to the general format with its number in
    // hexadecimal.
    log.writeError(E_TASK_NOT_TASK_FILE, u"own code");
    log.uninitialize();
    EXPECT_EQ(body(4), lines({"[Failed] Delete File: /t/50%d -" + platform::toUtf8(denied),
                              "locked -The remote folder is being synchronized by another PC.\n",
                              "full - The backup folder remain space is not enough for current task.\n",
                              "own code -The Error code is 0x87200011\n"}));
}

// The flag stays down once an error is reported. A later ordinary line does not raise it; only
// setNoError does.
TEST_F(SyncLogTest, AnErrorClearsTheNoErrorFlagEvenWithoutAnOpenLog) {
    EXPECT_TRUE(log.noError());
    log.writeError(E_FAIL, u"nowhere");
    EXPECT_FALSE(log.noError());
    log.writeLine(u"fine\n");
    EXPECT_FALSE(log.noError());
    log.setNoError(true);
    EXPECT_TRUE(log.noError());
}

// Both writers live in one process, so the lock must work between two log objects and not merely
// between processes. Closing the first must release it.
TEST_F(SyncLogTest, ASecondWriterIsRefusedWhileTheFirstHoldsTheLog) {
    CSyncLog second;
    ASSERT_EQ(second.initialize(), S_OK);
    ASSERT_EQ(log.openLogFile(9), S_OK);
    EXPECT_EQ(second.openLogFile(9), E_LOG_OPEN_FAILED);
    EXPECT_FALSE(second.isOpen());
    // Readers are not kept out.
    EXPECT_EQ(testenv::readText(logFile(9)), "\xEF\xBB\xBF");
    ASSERT_EQ(log.uninitialize(), S_OK);
    EXPECT_EQ(second.openLogFile(9), S_OK);
}

TEST_F(SyncLogTest, AReadOnlyLogIsMadeWritable) {
    ASSERT_EQ(log.openLogFile(5), S_OK);
    log.writeLine(u"one\n");
    log.uninitialize();
    // Leaves the owner read permission only. Opening must restore write access and still keep the
    // first line.
    ASSERT_EQ(::chmod(logFile(5).c_str(), 0400), 0);
    ASSERT_EQ(log.openLogFile(5), S_OK);
    log.writeLine(u"two\n");
    log.uninitialize();
    EXPECT_EQ(body(5), lines({"one\n", "two\n"}));
}

TEST_F(SyncLogTest, NegativeTaskNumbersHaveNoLog) {
    std::u16string path;
    EXPECT_EQ(CSyncLog::getLogFileName(-1, path), E_FAIL);
    EXPECT_EQ(log.openLogFile(-1), E_FAIL);
}

// A missing text fails the whole load. The next test shows the milder case, where a text is
// present but unusable.
TEST_F(SyncLogTest, AMissingLogKeyStopsLoadingTheTexts) {
    useEditedUiFile(u"LOG_TASKNAME=Task Name\r\n", u"");
    CSyncLog other;
    EXPECT_EQ(other.initialize(), E_FAIL);
}

TEST_F(SyncLogTest, AnErrorFormatWithOtherPlaceholdersIsNotUsed) {
    // The error number is the only argument, so a format with two %s would read it as a string
    // pointer. The built-in format has to step in, and initialize still succeeds.
    useEditedUiFile(u"LOG_SYNC_ERROR=The Error code is 0x%08x", u"LOG_SYNC_ERROR=Fehler %s %s");
    CSyncLog other;
    ASSERT_EQ(other.initialize(), S_OK);
    std::u16string text;
    ASSERT_EQ(other._getErrorText(E_TASK_BAD_COUNTER, text), S_OK);
    EXPECT_EQ(platform::toUtf8(text), "The Error code is 0x87200010\n");

    // A translation that keeps a single hexadecimal placeholder is used, also with a capital X.
    // The line break in the result is not part of the format.
    useEditedUiFile(u"LOG_SYNC_ERROR=The Error code is 0x%08x", u"LOG_SYNC_ERROR=Fehlercode 0x%08X");
    CSyncLog translated;
    ASSERT_EQ(translated.initialize(), S_OK);
    ASSERT_EQ(translated._getErrorText(E_TASK_BAD_COUNTER, text), S_OK);
    EXPECT_EQ(platform::toUtf8(text), "Fehlercode 0x87200010\n");
}

// The file is read while the log is still open, so each comparison shows what has really left the
// log's memory at that point.
TEST_F(SyncLogTest, EntriesReachTheFileWithAnErrorAtAFlushAndWhenClosedInTheirOrder) {
    ASSERT_EQ(log.openLogFile(6), S_OK);
    log.writeLine(u"one\n");
    log.writeError(E_NET_LOCKED, u"locked");
    // An error entry is on disk at once, with everything before it.
    EXPECT_EQ(body(6), lines({"one\n", "locked -The remote folder is being synchronized by another PC.\n"}));
    // An ordinary line may stay in memory, so it is checked only after flush.
    log.writeLine(u"two\n");
    log.flush();
    EXPECT_EQ(body(6), lines({"one\n", "locked -The remote folder is being synchronized by another PC.\n", "two\n"}));
    log.writeLine(u"three\n");
    // Another task's log taking over writes this one's rest first.
    ASSERT_EQ(log.openLogFile(8), S_OK);
    // Goes to log 8 only; the check that follows shows log 6 complete with "three" and without
    // this line.
    log.writeLine(u"other\n");
    EXPECT_EQ(body(6), lines({"one\n", "locked -The remote folder is being synchronized by another PC.\n", "two\n",
                              "three\n"}));
    ASSERT_EQ(log.uninitialize(), S_OK);
    EXPECT_EQ(body(8), lines({"other\n"}));
}
