// The log viewer on Qt: the whole log at its last line in the dark view, its layout at three
// scales, and Clear.
#include "client/windows/WindowTestSupport.h"

#include <QScrollBar>

#include "client/windows/LogDlg.h"
#include "client/windows/LogView.h"
#include "engine/synclog/SyncLog.h"
#include "ui/qt/FocusCheck.h"
#include "ui/qt/Fonts.h"

DUVA_QT_UI_TESTS();

using namespace synctest;
using namespace windowtest;
using M = LogDlgModel;

namespace {

class LogDialog : public SyncFixture {
protected:
    std::string text;

    void SetUp() override {
        SyncFixture::SetUp();
        text = "2024/01/31 13:45:07 " + std::string(2980, 'x') + "\n";
        for (int i = 0; i < 5000; ++i) text += "2024/01/31 13:45:08 [Successful] Create File: /t/f" + std::to_string(i) + ".txt\n";
        text += "2024/01/31 13:45:09 the last line";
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
        EXPECT_EQ(view->toPlainText(), ui::qt::qs(u16(text)));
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
    EXPECT_TRUE(testenv::exists(u8(dlg.model().backupName())));
    click(dlg, M::IDC_CLOSE);
    EXPECT_EQ(dlg.result(), platform::window::IDOK);
}
