// The conflict question dialogs on Qt: their bands and layout at three scales, their keys, and
// questions asked by a real run on the engine's worker thread, answered, and left open while a
// Stop waits.
#include "client/windows/WindowTestSupport.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "client/core/ConfirmBands.h"
#include "client/windows/DeleteDlg.h"
#include "client/windows/OverwriteDlg.h"
#include "ui/qt/KavoCtrlCheckBox.h"
#include "ui/qt/KavoPicCtrl.h"
#include "ui/qt/TransparentPicCtrl.h"

// Checks the delete and overwrite questions in two ways. The ConflictDialogs tests fill a dialog
// from a made-up record, show it, and look at its pixels, its layout and the result its keys leave
// behind. The ConflictRun tests start a real sync with a HostWindow as the main window, while a
// QTimer on the test's own thread plays the user: each tick looks for an open question and answers
// it. Those timers must be running before the test waits for the run's finish message, since the
// run stands still while a question is open.
DUVA_QT_UI_TESTS();

using namespace synctest;
using rundlgtest::EngineFixture;
using namespace windowtest;
namespace pw = platform::window;

namespace {

// Longest wait for a run to finish. The Stop test also measures its own clock against it.
constexpr auto kGuard = std::chrono::seconds(10);

// A dataType of 1 gets a file path, for which the dialog shows an icon; the tests also pass 2,
// which gets a mail folder path and the mail picture.
_DUVA_DELETE_CONFLICT deleteRecord(std::int32_t dataType) {
    _DUVA_DELETE_CONFLICT r;
    r.taskName = u"Holiday photos";
    r.path = dataType == 1 ? u"/home/user/Pictures/2023/beach.jpg" : u"Personal Folders\\Inbox\\Flight booking";
    r.size = 1500;
    r.time = 1706708707;
    r.dataType = dataType;
    return r;
}

// The source is the newer side here, by 8707 seconds; bothWays is passed through for the dialog to
// read.
_DUVA_OVERWRITE_CONFLICT overwriteRecord(std::int32_t bothWays) {
    _DUVA_OVERWRITE_CONFLICT r;
    r.taskName = u"Documents";
    r.bothWays = bothWays;
    r.sourcePath = u"/home/user/Documents/report.odt";
    r.sourceSize = 120000;
    r.sourceTime = 1706708707;
    r.targetPath = u"/media/backup/Documents/report.odt";
    r.targetSize = 118000;
    r.targetTime = 1706700000;
    return r;
}

class ConflictDialogs : public SyncFixture {};

} // namespace

TEST_F(ConflictDialogs, BandsAreBlackAboveAndBelowAndDarkGreyBetween) {
    for (int dpi : {96, 192}) {
        qttest::ScopedDpi scale(dpi);
        CDeleteDlg dlg;
        dlg.setDlgInfo(deleteRecord(1));
        dlg.show();
        ASSERT_TRUE(qttest::waitUntil([&] { return dlg.isVisible(); }));
        const QImage img = qttest::grab(dlg);
        // The header is counted from the top and the footer from the bottom. At 96 dpi the header
        // is 60 rows, so row 59 must still be black and row 60 already grey; at 192 dpi the same
        // edge lies between rows 119 and 120.
        const int header = confirmHeaderHeight(dpi), footer = confirmFooterHeight(dpi);
        EXPECT_EQ(header, dpi == 96 ? 60 : 120);
        const int x = 2;  // no control lies at the left edge
        EXPECT_EQ(img.pixelColor(x, 0).rgb(), QColor(Qt::black).rgb()) << dpi;
        EXPECT_EQ(img.pixelColor(x, header - 1).rgb(), QColor(Qt::black).rgb()) << dpi;
        EXPECT_EQ(img.pixelColor(x, header).rgb(), QColor(50, 50, 50).rgb()) << dpi;
        EXPECT_EQ(img.pixelColor(x, img.height() - footer - 1).rgb(), QColor(50, 50, 50).rgb()) << dpi;
        EXPECT_EQ(img.pixelColor(x, img.height() - footer).rgb(), QColor(Qt::black).rgb()) << dpi;
        EXPECT_EQ(img.pixelColor(x, img.height() - 1).rgb(), QColor(Qt::black).rgb()) << dpi;
    }
}

TEST_F(ConflictDialogs, EveryQuestionLaysOutCleanlyAtThreeScales) {
    for (int dpi : {96, 144, 192}) {
        // Lives for one pass of the loop; the dialogs declared after it are destroyed before the
        // scale is put back.
        qttest::ScopedDpi scale(dpi);
        for (std::int32_t type : {1, 2}) {
            CDeleteDlg dlg;
            dlg.setDlgInfo(deleteRecord(type));
            dlg.show();
            ASSERT_TRUE(qttest::waitUntil([&] { return dlg.isVisible(); }));
            // Compared with an empty list, not just tested for emptiness, so that a failure prints
            // the problems found.
            EXPECT_EQ(problems(dlg), std::vector<std::string>{}) << dpi << " delete " << type;
            EXPECT_EQ(dlg.isItemVisible(DeleteDlgModel::IDC_MAIL), type == 2);
            EXPECT_EQ(dlg.isItemVisible(DeleteDlgModel::IDC_ICON), type == 1);
            if (type == 1) {
                auto* icon = dlg.itemAs<CTransparentPicCtrl>(DeleteDlgModel::IDC_ICON);
                EXPECT_EQ(icon->iconSize(), dlg.metrics().UI_ICON_MEDIUM);
                EXPECT_FALSE(icon->icon().isNull());
            } else {
                EXPECT_EQ(dlg.itemAs<CKavoPicCtrl>(DeleteDlgModel::IDC_MAIL)->loaded(), 1);
            }
        }
        for (std::int32_t both : {1, 0}) {
            COverwriteDlg dlg;
            dlg.setDlgInfo(overwriteRecord(both));
            dlg.show();
            ASSERT_TRUE(qttest::waitUntil([&] { return dlg.isVisible(); }));
            EXPECT_EQ(problems(dlg), std::vector<std::string>{}) << dpi << " overwrite " << both;
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Overwrite File"));
        }
    }
}

TEST_F(ConflictDialogs, EnterPressesTheDefaultButtonEscSkipsAndTheCloseBoxDoesNothing) {
    {
        CDeleteDlg dlg;
        dlg.setDlgInfo(deleteRecord(1));
        qttest::showActive(dlg);
        dlg.close();
        // Lets anything queued by close() take effect before the dialog is checked to be still
        // open.
        qttest::pump();
        EXPECT_TRUE(dlg.isVisible());
        auto* box = dlg.itemAs<CKavoCtrlCheckBox>(DeleteDlgModel::IDC_DOFORALL);
        box->setFocus();
        // Ticks the box first, so that Esc has a "for all" to throw away.
        QTest::keyClick(box, Qt::Key_Space);
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_EQ(dlg.result(), pw::IDCANCEL);
        _DUVA_DELETE_CONFLICT r = deleteRecord(1);
        // Starting from 5 shows that the zeros below were written by applyConflictAnswer and were
        // not simply there from the start.
        r.doForAll = r.choice = 5;
        applyConflictAnswer(dlg.result(), dlg.answer(), r);
        EXPECT_EQ(r.doForAll, 0);
        EXPECT_EQ(r.choice, 0);
    }
    {
        COverwriteDlg dlg;
        dlg.setDlgInfo(overwriteRecord(0));
        qttest::showActive(dlg);
        auto* box = dlg.itemAs<CKavoCtrlCheckBox>(OverwriteDlgModel::IDC_DOFORALL);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        // The key goes to the check box, not to a button, so the default button must answer even
        // when the focus is elsewhere.
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(dlg.result(), pw::IDOK);
        EXPECT_EQ(dlg.answer().doForAll, 1);
        EXPECT_EQ(dlg.answer().chosen, 1);
    }
}

namespace {

// A run whose folders hold three deletes and two overwrites of newer targets, with no default
// actions: every conflict is asked.
class ConflictRun : public EngineFixture {
protected:
    HostWindow host;
    int questions = 0;

    CInterface* mainWindow() override { return &host; }
    void SetUp() override {
        EngineFixture::SetUp();
        qttest::showActive(host);
        // The d files exist only in the target and so become deletes; the o files exist on both
        // sides, with different text, so that the content left in the target tells which side won.
        for (const char* f : {"d1.txt", "d2.txt", "d3.txt"}) writeFile(dir(std::string("t/") + f), f);
        for (const char* f : {"o1.txt", "o2.txt"}) {
            writeFile(dir(std::string("s/") + f), "source", kOld);
            writeFile(dir(std::string("t/") + f), "newer target", kNew);
        }
    }
    _DUVA_TASK_DATA task() {
        _DUVA_TASK_DATA t = makeTask(1, "asking", dir("s"), dir("t"), &row);
        t.useDefaultActions = 0;
        return t;
    }
};

} // namespace

TEST_F(ConflictRun, EachConflictIsAskedOverTheWindowAndDoForAllIsObeyed) {
    std::vector<std::u16string> asked;
    bool ownedByHost = true;
    // The user: skips the first delete, deletes the second for all, overwrites the first
    // overwrite and skips the second.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        // A dialog may still be visible at the next tick; the mark on the dialog object keeps it
        // from being answered and counted twice.
        if (auto* d = openDialog<CDeleteDlg>(); d && !d->property("answered").toBool()) {
            d->setProperty("answered", true);
            ownedByHost = ownedByHost && d->parentWidget() == &host && d->windowModality() == Qt::WindowModal;
            asked.push_back(d->itemText(DeleteDlgModel::IDC_NAME));
            if (++questions == 1) {
                click(*d, DeleteDlgModel::IDC_SKIP);
            } else {
                auto* box = d->itemAs<CKavoCtrlCheckBox>(DeleteDlgModel::IDC_DOFORALL);
                // Clicks half the control's height in from its left end, for example at (10, 10)
                // when it is 20 high, instead of the middle of the control, where QTest clicks by
                // default.
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
                click(*d, DeleteDlgModel::IDC_DELETE);
            }
        }
        if (auto* d = openDialog<COverwriteDlg>(); d && !d->property("answered").toBool()) {
            d->setProperty("answered", true);
            asked.push_back(d->itemText(OverwriteDlgModel::IDC_SOURCE_NAME));
            // The count runs on from the two delete questions, so o1.txt is question 3 and is
            // overwritten, and o2.txt is question 4 and is skipped.
            click(*d, ++questions == 3 ? OverwriteDlgModel::IDC_OVERWRITE : OverwriteDlgModel::IDC_SKIP);
        }
    });
    user.start(10);
    ASSERT_EQ(mgr->startSync({task()}, 0), S_OK);
    ASSERT_TRUE(qttest::waitUntil([&] { return host.saw(WM_SYNC_RUN_FINISHED); }, kGuard));
    // The whole list is compared, so a missing, extra or reordered question fails; d3.txt must not
    // appear.
    EXPECT_EQ(asked, (std::vector<std::u16string>{u"File name: d1.txt", u"File name: d2.txt", u"Source file: o1.txt",
                                                  u"Source file: o2.txt"}));
    EXPECT_TRUE(ownedByHost);
    EXPECT_TRUE(testenv::exists(dir("t/d1.txt")));
    EXPECT_FALSE(testenv::exists(dir("t/d2.txt")));
    EXPECT_FALSE(testenv::exists(dir("t/d3.txt")));  // not asked: for all
    EXPECT_EQ(testenv::readText(dir("t/o1.txt")), "source");
    EXPECT_EQ(testenv::readText(dir("t/o2.txt")), "newer target");
}

TEST_F(ConflictRun, StopWhileAQuestionIsOpenEndsTheRunAndTheWindowRepaintsMeanwhile) {
    QElapsedTimer clock;
    clock.start();
    bool stopped = false;
    int paintsBeforeStop = 0, paintsDuringStop = 0;
    // Something asks the window to repaint all the time.
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, [&] { host.update(); });
    repaint.start(10);
    // Once the first question is up, Stop; the user answers the question a little later.
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        CDeleteDlg* d = openDialog<CDeleteDlg>();
        if (!d) return;
        ++questions;
        if (!stopped) {
            // Makes Stop a single call: later ticks that still find a question go to the time
            // check below.
            stopped = true;
            paintsBeforeStop = host.paints;
            // Must be set up before stopSync, which waits while the question is open. With the
            // dialog as context, the call is dropped if the dialog is destroyed first.
            QTimer::singleShot(300, d, [&, d] {
                paintsDuringStop = host.paints - paintsBeforeStop;
                click(*d, DeleteDlgModel::IDC_SKIP);
            });
            mgr->stopSync();  // serves the window's messages while it waits
        } else if (clock.elapsed() > std::chrono::milliseconds(kGuard).count()) {
            // Past the 10 seconds a question still open is cancelled so that the run can end; the
            // clock check below then fails the test.
            d->done(pw::IDCANCEL);
        }
    });
    script.start(20);
    ASSERT_EQ(mgr->startSync({task()}, 0), S_OK);
    ASSERT_TRUE(qttest::waitUntil([&] { return host.saw(WM_SYNC_RUN_FINISHED); }, kGuard));
    script.stop();
    EXPECT_TRUE(stopped);
    EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(kGuard).count());
    // About 30 repaint requests fall within the 300 ms, but Qt may merge them, so the bound is
    // kept low.
    EXPECT_GT(paintsDuringStop, 3);
    // Reads the last message recorded, so the finish message has to be the last one the window
    // got.
    EXPECT_EQ(host.messages.back().wParam, 0u);  // a stopped run does not report success
    // Only one question was answered, and with Skip, so the stopped run must leave the remaining
    // files alone.
    EXPECT_TRUE(testenv::exists(dir("t/d2.txt")));
    EXPECT_TRUE(testenv::exists(dir("t/d3.txt")));
}
