// The log viewer on Qt: the whole log at its last line in the dark view, its layout at three
// scales, and Clear.
#include "client/windows/WindowTestSupport.h"

#include <ctime>

#include <QScrollBar>

#include "client/windows/LogDlg.h"
#include "client/windows/LogView.h"
#include "engine/synclog/SyncLog.h"
#include "platform/text/DateText.h"
#include "ui/qt/FocusCheck.h"
#include "ui/qt/Fonts.h"

// The fixture writes one log file for task 3 and builds beside it the text that the viewer must
// show for it. The two differ in the stamps, which the viewer puts into the locale's form, and in
// the byte order mark, which it drops. The tests open the viewer on that task, compare or clear
// its text and look at the controls.
DUVA_QT_UI_TESTS();

using namespace synctest;
using namespace windowtest;
using M = LogDlgModel;

namespace {

class LogDialog : public SyncFixture {
protected:
    std::string text;
    std::u16string shown;  // the stamps in the locale's form

    // 2024-01-31 13:45:<second> local time as the windows write it.
    static std::u16string stamp(int second) {
        std::tm tm{};
        // tm_year counts from 1900, so 124 is 2024, and tm_mon counts from 0, so 0 is January.
        tm.tm_year = 124;
        tm.tm_mon = 0;
        tm.tm_mday = 31;
        tm.tm_hour = 13;
        tm.tm_min = 45;
        tm.tm_sec = second;
        // With -1, mktime works out itself whether daylight saving time applies.
        tm.tm_isdst = -1;
        return platform::localeDateTimeText(std::mktime(&tm));
    }

    void SetUp() override {
        SyncFixture::SetUp();
        // The stamp and its space take 20 characters, so this one line is 3000 long before its
        // line break.
        text = "2024/01/31 13:45:07 " + std::string(2980, 'x') + "\n";
        shown = stamp(7) + u" " + std::u16string(2980, u'x') + u"\n";
        for (int i = 0; i < 5000; ++i) {
            const std::string rest = "[Successful] Create File: /t/f" + std::to_string(i) + ".txt\n";
            text += "2024/01/31 13:45:08 " + rest;
            shown += stamp(8) + u" " + u16(rest);
        }
        // The last line has no line break, so the text must end exactly here.
        text += "2024/01/31 13:45:09 the last line";
        shown += stamp(9) + u" the last line";
        std::u16string path;
        ASSERT_EQ(CSyncLog::getLogFileName(3, path), S_OK);
        testenv::writeText(u8(path), "\xEF\xBB\xBF" + text);
    }
};

} // namespace

TEST_F(LogDialog, ShowsTheWholeLogAtItsLastLineAtThreeScales) {
    for (int dpi : {96, 144, 192}) {
        qttest::ScopedDpi scale(dpi);
        CLogDlg dlg;
        dlg.setMember(3, u"t3");
        qttest::showActive(dlg);
        CLogView* view = dlg.view();
        // Comparing inside EXPECT_TRUE keeps a failure from printing both texts of more than 5000
        // lines.
        EXPECT_TRUE(view->toPlainText() == ui::qt::qs(shown));
        // A maximum above 0 shows that the log is taller than the view; only then does standing at
        // the last line mean that the view has scrolled.
        ASSERT_TRUE(qttest::waitUntil([&] { return view->verticalScrollBar()->maximum() > 0 && view->atLastLine(); }));
        EXPECT_TRUE(view->isReadOnly());
        EXPECT_EQ(view->palette().color(QPalette::Base), QColor(50, 50, 50));
        EXPECT_EQ(view->palette().color(QPalette::Text), QColor(255, 255, 255));
        EXPECT_EQ(view->font().pixelSize(), ui::qt::dialogFont(dlg.dpiState()).pixelSize() + scaleY(dlg.dpiState(), 2));
        EXPECT_EQ(view->geometry(), QRect(0, dlg.headerHeight(), dlg.width(), dlg.height() - dlg.headerHeight() - dlg.sy(30)));
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Log"));
        EXPECT_EQ(problems(dlg), std::vector<std::string>{}) << dpi;
        // The read-only view shows its caret when it has the focus.
        EXPECT_EQ(ui::qt::checkFocusShown(dlg), std::vector<std::string>{}) << dpi;
    }
}

TEST_F(LogDialog, ClearEmptiesTheViewAndCloseEnds) {
    CLogDlg dlg;
    dlg.setMember(3, u"t3");
    qttest::showActive(dlg);
    click(dlg, M::IDC_CLEAR);
    EXPECT_TRUE(dlg.view()->toPlainText().isEmpty());
    // Clear has to leave the old log behind under the backup name that the model gives.
    EXPECT_TRUE(testenv::exists(u8(dlg.model().backupName())));
    click(dlg, M::IDC_CLOSE);
    EXPECT_EQ(dlg.result(), platform::window::IDOK);
}
