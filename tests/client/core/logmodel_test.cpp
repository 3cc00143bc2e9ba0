// The log viewer's logic: the log read whole without its byte-order mark, its stamps in the
// locale's form, Clear and its refusals.
#include "client/core/ClientTestSupport.h"
#include "client/core/RunDialogTestSupport.h"
#include "engine/syncmgr/ChildLock.h"

#include <ctime>
#include <regex>

#include "client/core/LogDlgModel.h"
#include "engine/synclog/SyncLog.h"
#include "platform/text/DateText.h"
#include "ui/core/FakeDialogItems.h"

using namespace synctest;
using namespace rundlgtest;

using M = LogDlgModel;

namespace {

// Works on real log files at the paths the engine gives for a task number. writeLog makes a file
// together with the text the viewer should show for it.
class LogModel : public SyncFixture {
protected:
    FakeDialogItems items;

    std::string logPath(std::int32_t taskNo) {
        std::u16string path;
        EXPECT_EQ(CSyncLog::getLogFileName(taskNo, path), S_OK);
        return u8(path);
    }
    // A log with its byte-order mark, one line of 3,000 bytes and 5,000 more lines; the text the
    // viewer shows for it, each stamp in the locale's short date and time form.
    std::string writeLog(std::int32_t taskNo, std::u16string* shown = nullptr) {
        // The stamp and its space take 20 bytes, so with 2,980 more the line has 3,000. Together
        // with the many lines after it, this shows up a reader that stops at a fixed buffer size.
        std::string text = "2024/01/31 13:45:07 " + std::string(2980, 'x') + "\n";
        std::u16string view = stamp(7) + u" " + std::u16string(2980, u'x') + u"\n";
        for (int i = 0; i < 5000; ++i) {
            const std::string rest = "[Successful] Create File: /t/f" + std::to_string(i) + ".txt\n";
            text += "2024/01/31 13:45:08 " + rest;
            view += stamp(8) + u" " + u16(rest);
        }
        // A line without a stamp must be shown as it is, and its umlaut and ß take two bytes each
        // in UTF-8.
        text += "letzte Zeile: Grüße\n";
        view += u"letzte Zeile: Grüße\n";
        // The mark goes into the file only. The returned text is without it, so callers add it
        // when they compare raw bytes.
        testenv::writeText(logPath(taskNo), "\xEF\xBB\xBF" + text);
        if (shown) *shown = view;
        return text;
    }
    // 2024-01-31 13:45:<second> local time as the windows write it.
    static std::u16string stamp(int second) {
        std::tm tm{};
        // Years count from 1900 and months from 0, so 124 and 0 mean January 2024.
        tm.tm_year = 124;
        tm.tm_mon = 0;
        tm.tm_mday = 31;
        tm.tm_hour = 13;
        tm.tm_min = 45;
        tm.tm_sec = second;
        // Lets mktime work out whether daylight saving time applies in the zone of the machine.
        tm.tm_isdst = -1;
        return platform::localeDateTimeText(std::mktime(&tm));
    }
};

} // namespace

TEST_F(LogModel, TheLogShowsItsTextWithoutTheByteOrderMarkAndItsStampsInTheLocalesForm) {
    std::u16string shown;
    writeLog(3, &shown);
    M model(items);
    model.setMember(3, u"t3");
    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both texts of more than 5,000 lines on
    // a failure.
    EXPECT_TRUE(model.logText() == shown);
    model.initDialog();
    EXPECT_TRUE(items.itemText(M::IDC_VIEW) == shown);
    EXPECT_EQ(model.title(), u"Log");
    EXPECT_EQ(items.itemText(M::IDC_CLEAR), u"Clear");
    EXPECT_EQ(items.itemText(M::IDC_CLOSE), u"Close");
    EXPECT_FALSE(items.isItemEnabled(M::IDC_FILLER));
    model.onCommand(M::IDC_CLOSE);
    EXPECT_EQ(items.result(), platform::window::IDOK);
}

// No log file exists for this task, and that counts as an empty log, not as an error.
TEST_F(LogModel, ATaskThatNeverRanShowsNothing) {
    M model(items);
    model.setMember(9, u"never");
    model.initDialog();
    EXPECT_TRUE(model.logText().empty());
    EXPECT_TRUE(items.itemText(M::IDC_VIEW).empty());
}

TEST_F(LogModel, ClearMovesTheLogToABackupNameAndEmptiesTheView) {
    const std::string text = writeLog(3);
    M model(items);
    model.setMember(3, u"t3");
    model.initDialog();
    EXPECT_EQ(model.clear(), S_OK);
    const std::string backup = u8(model.backupName());
    // The backup keeps the whole log path and adds a dot, eight upper-case hex digits and .bak.
    EXPECT_TRUE(std::regex_search(backup, std::regex(R"(\.[0-9A-F]{8}\.bak$)"))) << backup;
    EXPECT_EQ(backup.substr(0, logPath(3).size()), logPath(3));
    EXPECT_FALSE(testenv::exists(logPath(3)));
    // The file is moved byte for byte, mark and original stamps included; the locale's form exists
    // only in the view.
    EXPECT_EQ(testenv::readText(backup), "\xEF\xBB\xBF" + text);
    EXPECT_TRUE(items.itemText(M::IDC_VIEW).empty());
    // Opened again, the log is empty until the task runs again.
    FakeDialogItems again;
    M reopened(again);
    reopened.setMember(3, u"t3");
    EXPECT_TRUE(reopened.logText().empty());
    // Short numbers are padded with zeros to eight digits: 0x1a2b becomes 00001A2B.
    EXPECT_EQ(M::backupNameOf(u"/l/DuvaLog_0003.log", 0x1a2bu), u"/l/DuvaLog_0003.log.00001A2B.bak");
}

TEST_F(LogModel, AMoveThatFailsKeepsTheTextAndShowsTheError) {
    std::u16string text;
    writeLog(4, &text);
    // The number in the backup name is fixed here, so the test knows which name to occupy
    // beforehand.
    M model(items, [] { return 0xBEEFu; });
    model.setMember(4, u"t4");
    model.initDialog();
    testenv::writeText(logPath(4) + ".0000BEEF.bak", "in the way");
    clienttest::ScriptedPrompt prompt;
    // 0x800700B7 is the HRESULT form of ERROR_ALREADY_EXISTS (183). An existing backup is not
    // overwritten, and log and view stay as they were.
    EXPECT_EQ(model.clear(), E_ALREADY_EXISTS);
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Unexpected Error! Error Code = 0x800700B7"}));
    EXPECT_TRUE(items.itemText(M::IDC_VIEW) == text);
    EXPECT_TRUE(model.logText() == text);
    EXPECT_TRUE(testenv::exists(logPath(4)));
}

TEST_F(LogModel, ClearIsRefusedWhileAnotherProcessHoldsTheTask) {
    std::u16string text;
    writeLog(5, &text);
    M model(items);
    model.setMember(5, u"busy task");
    model.initDialog();
    clienttest::ScriptedPrompt prompt;
    {
        // Held under the task's name, the same one that setMember got, and let go at the end of
        // this block so that the later Clear can succeed.
        ChildLockHolder holder("busy task");
        model.onCommand(M::IDC_CLEAR);
    }
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Unexpected Error! Error Code = 0x800700AA"}));
    EXPECT_TRUE(items.itemText(M::IDC_VIEW) == text);
    EXPECT_TRUE(testenv::exists(logPath(5)));
    // Once it is free again, Clear goes through.
    EXPECT_EQ(model.clear(), S_OK);
    EXPECT_FALSE(testenv::exists(logPath(5)));
}
