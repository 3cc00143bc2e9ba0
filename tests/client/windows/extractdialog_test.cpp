// The extract window on Qt over the engine with real threads: its rows and layout at three
// scales, a refused destination said in a message box over it, and an extract.
#include "client/windows/WindowTestSupport.h"

#include <QTimer>

#include "client/core/RestorePointChoice.h"
#include "client/windows/SaveDialog.h"
#include "engine/syncmgr/RunValues.h"
#include "ui/qt/KavoListCtrl.h"

DUVA_QT_UI_TESTS();

using namespace synctest;
using rundlgtest::EngineFixture;
using namespace windowtest;
using M = SaveDlgModel;
namespace pw = platform::window;

namespace {

class ExtractDialog : public EngineFixture {
protected:
    _DUVA_TASK_DATA task;
    RestorePointList points;
    std::u16string chosen;

    void SetUp() override {
        EngineFixture::SetUp();
        task = makeTask(7, "history", dir("s"), dir("t"), &row);
        task.keepRestorePoints = 1;
        // Two files are only in t and one is only in s, so the run touches three items, the three
        // rows that the first test counts.
        writeFile(dir("t/big.txt"), std::string(2047, 'b'));
        writeFile(dir("t/note.txt"), "note");
        writeFile(dir("s/fresh.txt"), "fresh");
        rundlgtest::PointMaker(*mgr, journal).run(task);
        ASSERT_EQ(CRestorePoint::loadRestorePoint(points, task.taskNo), S_OK);
    }
    std::unique_ptr<CSaveDialog> open() {
        // The lambda reads `chosen` through `this` when it is called, so a test can change the
        // destination after the window is open.
        auto dlg = std::make_unique<CSaveDialog>(nullptr, [this](QWidget*, const std::u16string&) { return chosen; });
        dlg->setRestoreInfo(points.front().creationTime(), points, task, *mgr);
        qttest::showActive(*dlg);
        return dlg;
    }
};

} // namespace

TEST_F(ExtractDialog, ListsTheHistoryAndLaysOutCleanlyAtThreeScales) {
    for (int dpi : {96, 144, 192}) {
        qttest::ScopedDpi scale(dpi);
        auto dlg = open();
        CKavoListCtrl* list = dlg->itemList();
        ASSERT_EQ(list->rowCount(), 3);
        int sizes = 0;
        for (std::int32_t r = 0; r < 3; ++r) {
            EXPECT_FALSE(list->topLevelItem(r)->icon(M::COL_POINT).isNull());
            // The size column rounds down to whole KB: 2047 / 1024 gives 1, where rounding to the
            // nearest would give 2.
            if (list->cellText(r, M::COL_NAME) == u"big.txt") sizes += list->cellText(r, M::COL_SIZE) == u"1";
        }
        EXPECT_EQ(sizes, 1);
        EXPECT_EQ(list->columnWidth(M::COL_SOURCE), 0);
        EXPECT_TRUE(dlg->isItemEnabled(M::IDC_EXTRACT));
        EXPECT_FALSE(dlg->isItemEnabled(M::IDC_STOP));
        EXPECT_EQ(problems(*dlg), std::vector<std::string>{}) << dpi;
        dlg->close();
        EXPECT_EQ(dlg->result(), pw::IDCANCEL);
    }
}

TEST_F(ExtractDialog, ARemoteDestinationIsRefusedInABoxOverTheWindowAndNothingRuns) {
    auto dlg = open();
    chosen = u"\\\\pc2\\share";
    QString said;
    QWidget* owner = nullptr;
    QTimer user;
    // The click on Extract returns only after the refusal box is answered, so a timer has to find
    // the box and press OK from inside that click.
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = dynamic_cast<CMessageBoxDlg*>(w); box && box->isVisible()) {
                said = ui::qt::qs(box->itemText(CMessageBoxDlg::IDC_TEXT));
                owner = box->parentWidget();
                click(*box, pw::IDOK);
            }
    });
    user.start(10);
    click(*dlg, M::IDC_EXTRACT);
    EXPECT_EQ(said, QStringLiteral("Invalid path! Please try again"));
    EXPECT_EQ(owner, dlg.get());
    EXPECT_FALSE(dlg->model().extracting());
    EXPECT_TRUE(dlg->isItemEnabled(M::IDC_EXTRACT));

    testenv::makeDirs(dir("out"));
    chosen = u16(dir("out"));
    click(*dlg, M::IDC_EXTRACT);
    // The extract is small and may be over before this line, so either Stop is enabled or nothing
    // is extracting any more.
    EXPECT_TRUE(dlg->isItemEnabled(M::IDC_STOP) || !dlg->model().extracting());
    ASSERT_TRUE(qttest::waitUntil([&] { return !dlg->model().extracting(); }));
    EXPECT_EQ(testenv::readText(dir("out/note.txt")), "note");
    EXPECT_EQ(dlg->itemText(M::IDC_STATUS), u"Extract items finished successfully.");
    dlg->close();
}
