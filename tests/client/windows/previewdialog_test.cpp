// The preview window on Qt over the engine with real threads: its rows and layout, ticking with
// the mouse, a question of the previewed sync over it, the wait cursor and closing.
#include "client/windows/WindowTestSupport.h"

#include <QTest>
#include <QTimer>

#include "client/core/UIManagerPreviewHost.h"
#include "client/windows/DeleteDlg.h"
#include "client/windows/PreviewDlg.h"
#include "engine/syncmgr/RunValues.h"
#include "engine/syncmgr/TaskLock.h"
#include "ui/qt/KavoListCtrl.h"

// Each case runs one task over a small source and target tree and opens the dialog on a host that
// holds that task. The preview goes on in the background after the dialog is shown, so a case
// pumps Qt's loop until the model says Reviewing before it reads rows or clicks. The host is a
// fixture member and the dialogs are locals, so the host outlives each dialog that refers to it.
DUVA_QT_UI_TESTS();

using namespace synctest;
using rundlgtest::EngineFixture;
using namespace windowtest;
using M = PreviewDlgModel;
namespace pw = platform::window;

namespace {

class PreviewDialog : public EngineFixture {
protected:
    std::unique_ptr<UIManagerPreviewHost> host;

    void SetUp() override {
        EngineFixture::SetUp();
        // One file for each kind of difference: new.txt is only in s, gone.txt is only in t, and
        // changed.txt is in both with different times. They give the three operations that the row
        // and total checks count on.
        writeFile(dir("s/new.txt"), "new");
        writeFile(dir("s/changed.txt"), "changed", kNew);
        writeFile(dir("t/changed.txt"), "old", kOld);
        writeFile(dir("t/gone.txt"), "gone");
    }
    // With defaults false the sync asks before it deletes t/gone.txt, which the question case
    // needs.
    void makeHost(bool defaults = true) {
        _DUVA_TASK_DATA task = makeTask(1, "preview me", dir("s"), dir("t"), &row);
        task.useDefaultActions = defaults ? 1 : 0;
        host = std::make_unique<UIManagerPreviewHost>(*ui, entriesOf({task}));
    }
    static bool reviewing(const CPreviewDlg& dlg) { return dlg.model().state() == M::State::Reviewing; }
};

} // namespace

TEST_F(PreviewDialog, ListsThePreviewAndLaysOutCleanlyAtThreeScales) {
    makeHost();
    for (int dpi : {96, 144, 192}) {
        // Declared before the dialog, so the scale is still in force while the dialog is
        // destroyed.
        qttest::ScopedDpi scale(dpi);
        CPreviewDlg dlg(*host);
        dlg.show();
        ASSERT_TRUE(qttest::waitUntil([&] { return reviewing(dlg); })) << dpi;
        CKavoListCtrl* list = dlg.operationsList();
        ASSERT_EQ(list->rowCount(), 4);  // the task and its three operations
        EXPECT_EQ(list->cellText(0, M::COL_TASK), u"preview me");
        // Row 0 is the task, so operations start at 1. The expected pair id is looked up by the
        // row's own name, which leaves the order of the operations open.
        for (std::int32_t r = 1; r < 4; ++r) {
            EXPECT_EQ(list->rowData(r), static_cast<std::int64_t>(
                                            rundlgtest::findPairNamed(mgr->taskContexts(), list->cellText(r, M::COL_NAME))->pairId));
            EXPECT_EQ(list->cellImage(r, M::COL_OPERATION), M::MARK_TICKED);
            EXPECT_FALSE(list->topLevelItem(r)->icon(M::COL_OPERATION).isNull());
        }
        EXPECT_EQ(list->headerItem()->text(M::COL_OPERATION), QStringLiteral("Operation"));
        EXPECT_EQ(list->columnWidth(M::COL_DATA), 0);
        EXPECT_EQ(dlg.summaryList()->topLevelItem(M::SUM_TOTAL)->text(M::SUM_COL_PLANNED), QStringLiteral("3"));
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Preview"));
        EXPECT_EQ(problems(dlg), std::vector<std::string>{}) << dpi;
        dlg.close();
        EXPECT_EQ(dlg.result(), pw::IDCANCEL);
        EXPECT_TRUE(mgr->taskContexts().empty());  // released
    }
}

TEST_F(PreviewDialog, AMouseClickOnTheOperationCellUnticksTheRow) {
    makeHost();
    CPreviewDlg dlg(*host);
    qttest::showActive(dlg);
    ASSERT_TRUE(qttest::waitUntil([&] { return reviewing(dlg); }));
    CKavoListCtrl* list = dlg.operationsList();
    QTreeWidgetItem* item = list->topLevelItem(1);
    // visualRect() answers in viewport coordinates, so the click has to go to the viewport and not
    // to the list widget.
    const QRect cell = list->visualRect(list->indexFromItem(item, M::COL_OPERATION));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(list->cellImage(1, M::COL_OPERATION), M::MARK_UNTICKED);
    // A second click in the same row but on the name must leave the mark as it is; if the whole
    // row toggled, it would be ticked again here.
    const QRect name = list->visualRect(list->indexFromItem(item, M::COL_NAME));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, name.center());
    EXPECT_EQ(list->cellImage(1, M::COL_OPERATION), M::MARK_UNTICKED);
    dlg.close();
}

TEST_F(PreviewDialog, TheWaitCursorShowsWhileThePreviewRuns) {
    platform::sync::ManualResetEvent listing(false);
    // The hook holds the preview inside its listing until the event is set, so the running state
    // lasts long enough to be checked. The checks before listing.set() are EXPECTs because an
    // ASSERT would return with the listing still waiting.
    factory.prepare = [&](HookedDataIO& io) {
        io.beforeList = [&](const std::u16string&) {
            listing.wait();
            return S_FALSE;
        };
    };
    makeHost();
    CPreviewDlg dlg(*host);
    dlg.show();
    EXPECT_EQ(dlg.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(dlg.itemText(M::IDC_STATUS), u"Preview is in progress, please wait.");
    EXPECT_FALSE(dlg.isItemEnabled(M::IDC_START));
    listing.set();
    ASSERT_TRUE(qttest::waitUntil([&] { return reviewing(dlg); }));
    EXPECT_NE(dlg.cursor().shape(), Qt::WaitCursor);
    dlg.close();
}

TEST_F(PreviewDialog, AQuestionOfThePreviewedSyncOpensOverThePreview) {
    makeHost(false);
    CPreviewDlg dlg(*host);
    qttest::showActive(dlg);
    ASSERT_TRUE(qttest::waitUntil([&] { return reviewing(dlg); }));
    bool overPreview = false;
    QTimer user;
    // The question opens at some moment during the sync, so a timer looks for it every 10 ms. The
    // property marks a dialog as answered, so a later tick that finds the same one does not click
    // again.
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (auto* q = openDialog<CDeleteDlg>(); q && !q->property("answered").toBool()) {
            q->setProperty("answered", true);
            overPreview = q->parentWidget() == &dlg;
            click(*q, DeleteDlgModel::IDC_DELETE);
        }
    });
    user.start(10);
    click(dlg, M::IDC_START);
    ASSERT_TRUE(qttest::waitUntil([&] { return dlg.model().state() == M::State::Done; }));
    EXPECT_TRUE(overPreview);
    EXPECT_FALSE(testenv::exists(dir("t/gone.txt")));
    EXPECT_EQ(dlg.itemText(M::IDC_STATUS), u"Synchronization finished successfully.");
    // Taking the lock succeeds only if the finished sync has let go of the task.
    std::shared_ptr<void> lock;
    EXPECT_EQ(takeTaskLock(u"preview me", lock), S_OK);  // the task is free again
    lock.reset();
    dlg.close();
    EXPECT_EQ(dlg.result(), pw::IDCANCEL);
}
