// The restore window on Qt over the engine with real threads: its facts and layout, a restore
// and the extract window from Detail, the restore worker's question over the window, keys,
// and closing while its loader is slow.
#include "client/windows/WindowTestSupport.h"

#include <QTest>
#include <QTimer>

#include "client/windows/DialogFactory.h"
#include "client/windows/RestoreDialog.h"
#include "client/windows/SaveDialog.h"
#include "engine/syncmgr/RunValues.h"
#include "ui/qt/KavoCtrlStatic.h"
#include "ui/qt/KavoListCtrl.h"

// Drives the restore window with real mouse and key events against restore points that the engine
// has really made. The fixture runs one task twice, so two points exist before a window opens;
// every test but the closing one then waits for the model to report the points loaded before it
// relies on the controls. Windows that block their caller are handled from timers armed
// beforehand, which fire inside the nested event loop and leave what they saw in local variables.
DUVA_QT_UI_TESTS();

using namespace synctest;
using rundlgtest::EngineFixture;
using namespace windowtest;
using M = RestoreDlgModel;
namespace pw = platform::window;

namespace {

class RestoreDialog : public EngineFixture {
protected:
    CDialogFactory windows{nullptr};
    IDialogFactory& dialogs() override { return windows; }
    _DUVA_TASK_DATA task;

    // Leaves two points behind. The first run creates a.txt in the target and deletes old.txt, the
    // second overwrites a.txt. The row and file checks in the tests count on exactly these three
    // changes.
    void SetUp() override {
        EngineFixture::SetUp();
        task = makeTask(5, "roll back", dir("s"), dir("t"), &row);
        task.keepRestorePoints = 1;
        rundlgtest::PointMaker points(*mgr, journal);
        writeFile(dir("s/a.txt"), "v1", kOld);
        writeFile(dir("t/old.txt"), "old");
        const std::string first = points.run(task);
        // Both the text and the third argument change, so the second run has something to copy and
        // makes a point of its own.
        writeFile(dir("s/a.txt"), "v2", kOld + 100);
        const std::string second = points.run(task);
        // The stamps differ by 86400, one day in seconds, so the points get distinct times however
        // quickly the two runs followed each other.
        rundlgtest::PointMaker::setCreationTime(first, 1700000000);
        rundlgtest::PointMaker::setCreationTime(second, 1700086400);
    }
    // visualRect answers in viewport coordinates, so the click has to go to the viewport and not
    // to the list itself. The row must exist, because topLevelItem returns null outside the range.
    void clickRow(CKavoListCtrl* list, int r) {
        const QRect cell = list->visualRect(list->indexFromItem(list->topLevelItem(r), 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }
};

} // namespace

TEST_F(RestoreDialog, FactsFollowTheirLabelsAndTheWindowLaysOutCleanly) {
    for (int dpi : {96, 144, 192}) {
        // The scale is set before the window is built, and each pass builds a new one.
        qttest::ScopedDpi scale(dpi);
        CRestoreDialog dlg;
        dlg.setTaskInfo(task, *mgr, task.taskNo);
        dlg.show();
        ASSERT_TRUE(qttest::waitUntil([&] { return dlg.model().loaded(); }));
        for (const auto& [labelId, valueId] : M::kFacts) {
            auto* label = dlg.itemAs<CKavoCtrlStatic>(labelId);
            // The value starts after the label's measured text plus a gap of 8 units at 96 dpi,
            // which mulDiv turns into 12 at 144 and 16 at 192.
            EXPECT_EQ(dlg.item(valueId)->x(), label->x() + label->getTextWidth() + mulDiv(8, dpi, 96)) << dpi;
        }
        EXPECT_EQ(dlg.itemText(M::IDC_FOLDER2), u16(dir("t")));
        EXPECT_EQ(dlg.pointList()->rowCount(), 2);
        EXPECT_EQ(problems(dlg), std::vector<std::string>{}) << dpi;
        // Esc closes; Enter does nothing.
        dlg.pointList()->setFocus();
        QTest::keyClick(dlg.pointList(), Qt::Key_Return);
        EXPECT_TRUE(dlg.isVisible());
        QTest::keyClick(dlg.pointList(), Qt::Key_Escape);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), pw::IDCANCEL);
    }
}

TEST_F(RestoreDialog, RestoringByClicksAndDetailOnThePointsFromTheChosenOne) {
    CRestoreDialog dlg(nullptr, {}, [](QWidget*, const std::u16string&) { return std::u16string(); });
    dlg.setTaskInfo(task, *mgr, task.taskNo);
    qttest::showActive(dlg);
    ASSERT_TRUE(qttest::waitUntil([&] { return dlg.model().loaded(); }));
    // Choosing row 0 takes in both points, which is why the detail below has rows from both runs.
    clickRow(dlg.pointList(), 0);
    ASSERT_TRUE(dlg.isItemEnabled(M::IDC_DETAIL));
    // Detail: the extract window, modal over this one, on both points.
    int detailRows = -1;
    bool overRestore = false;
    // Armed before the click, because the click does not return until the detail window has
    // closed. If no such window is found, detailRows stays -1 and the check after the click fails.
    QTimer::singleShot(50, [&] {
        CSaveDialog* detail = dlg.detailWindow();
        if (!detail) return;
        qttest::waitUntil([&] { return detail->isVisible(); });
        detailRows = detail->itemList()->rowCount();
        overRestore = detail->parentWidget() == &dlg;
        detail->close();
    });
    click(dlg, M::IDC_DETAIL);
    EXPECT_EQ(detailRows, 3);  // a.txt created and old.txt deleted by the first run, a.txt overwritten by the second
    EXPECT_TRUE(overRestore);
    EXPECT_EQ(dlg.detailWindow(), nullptr);

    // Undoing both runs removes a.txt, which the first run had created, and brings old.txt back.
    // The points are used up by this, so the list ends empty.
    click(dlg, M::IDC_RESTORE);
    ASSERT_TRUE(qttest::waitUntil([&] { return !dlg.model().restoring(); }));
    EXPECT_EQ(dlg.pointList()->rowCount(), 0);
    EXPECT_EQ(dlg.itemText(M::IDC_STATUS), u"Restore finished successfully.");
    EXPECT_FALSE(testenv::exists(dir("t/a.txt")));
    EXPECT_EQ(testenv::readText(dir("t/old.txt")), "old");
    dlg.close();
}

TEST_F(RestoreDialog, TheRestoreWorkersQuestionOpensOverTheWindow) {
    // The saved copy of old.txt cannot be copied back: the restore asks whether to drop the point.
    factory.prepare = [](HookedDataIO& io) {
        // Only a target ending in old.txt gets the access denied result, so the failure hits the
        // undoing of the first run's deletion.
        io.beforeCopy = [](const _DUVA_SYNC_ITEM& target) {
            return target.fullPath.ends_with(u"old.txt") ? hresultFromWin32(win32::ERROR_ACCESS_DENIED) : S_FALSE;
        };
    };
    CRestoreDialog dlg;
    dlg.setTaskInfo(task, *mgr, task.taskNo);
    qttest::showActive(dlg);
    ASSERT_TRUE(qttest::waitUntil([&] { return dlg.model().loaded(); }));
    std::vector<QString> asked;
    bool overRestore = false;
    QTimer user;
    // The question comes up while the test is waiting for the restore to end, so a repeating timer
    // looks for it among the top-level windows.
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = dynamic_cast<CMessageBoxDlg*>(w);
            if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
            // Marks the box before it is clicked, so that a later tick that still finds it open
            // does not answer it twice. A new box has no mark and is answered in its turn.
            box->setProperty("answered", true);
            asked.push_back(ui::qt::qs(box->itemText(CMessageBoxDlg::IDC_TEXT)));
            overRestore = box->parentWidget() == &dlg;
            click(*box, pw::IDYES);
        }
    });
    user.start(10);
    dlg.pointList()->selectRow(0);
    // The row was selected by code and no mouse event took place, so the model is told of the
    // click directly. The cast is needed because model() is used here through a const reference.
    const_cast<RestoreDlgModel&>(dlg.model()).onListClick(0);
    click(dlg, M::IDC_RESTORE);
    ASSERT_TRUE(qttest::waitUntil([&] { return !dlg.model().restoring(); }));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), QStringLiteral("There is error occurred during restore, do you want to delelte this restore point?"));
    EXPECT_TRUE(overRestore);
    EXPECT_EQ(dlg.itemText(M::IDC_STATUS),
              u"There are some items which can't be restored, please check the log for detail information.");
    dlg.close();
}

TEST_F(RestoreDialog, ClosingWhileASlowLoaderRunsWaitsForIt) {
    std::atomic<bool> loaded{false};
    // The loader sleeps before it loads, so close() below is called while it is still busy. The
    // flag is atomic because it may be set on another thread.
    auto dlg = std::make_unique<CRestoreDialog>(nullptr, [&](RestorePointList& points, std::uint32_t taskNo) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const HRESULT hr = CRestorePoint::loadRestorePoint(points, taskNo);
        loaded = true;
        return hr;
    });
    dlg->setTaskInfo(task, *mgr, task.taskNo);
    dlg->show();
    dlg->close();
    // Checked straight after close() with no waiting in between: the flag can only be set if
    // close() itself held on until the loader was done.
    EXPECT_TRUE(loaded.load());
    EXPECT_FALSE(dlg->isVisible());
    dlg.reset();
    // Runs the events still queued once the window is gone, so that a late notice to it would show
    // up in this test.
    qttest::pump();
}

TEST_F(RestoreDialog, TheUIManagerOpensItForATaskOverItsEngine) {
    int rows = -1;
    bool ownEngine = false;
    QTimer user;
    // restoreTask returns only after the window has closed, so this timer reads the window and
    // closes it. Ticks that come before the points are loaded do nothing.
    QObject::connect(&user, &QTimer::timeout, [&] {
        CRestoreDialog* dlg = openDialog<CRestoreDialog>();
        if (!dlg || !dlg->model().loaded()) return;
        rows = dlg->pointList()->rowCount();
        ownEngine = dlg->model().engine() == mgr && dlg->itemText(M::IDC_TASKNAME) == u"roll back";
        dlg->close();
    });
    user.start(10);
    _UI_TASK_ENTRY entry;
    CUIManager::taskDataToEntry(task, entry);
    EXPECT_EQ(ui->restoreTask(entry, ui->syncManager()), S_OK);
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(ownEngine);
}
