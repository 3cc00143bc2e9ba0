// The product's message box: made with the dialog base and the skin, the type's icon and
// buttons, sized to its text and its title at every scale, answered from any thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "platform/text/Utf.h"
#include "platform/window/PromptService.h"
#include "platform/window/Window.h"
#include "platform/window/WorkerThread.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUi.h"
#include "ui/bridge/OwnerWindows.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/FooterButton.h"
#include "ui/qt/Header.h"
#include "ui/qt/KavoPicCtrl.h"
#include "ui/qt/LayoutInspector.h"
#include "ui/qt/MessageBoxDlg.h"
#include "ui/qt/QtText.h"
#include "ui/qt/Skins.h"

// Exercises the message box by two routes. One test asks through messageBox on a worker thread
// while the main thread serves messages; a timer there finds the box, checks it and presses a
// button, whose id must come back as the worker's answer. The other two build CMessageBoxDlg
// directly, show it and look at its geometry, or at the result that QDialog::finished carries.
// Owner ties a platform window handle to a Qt widget, which is how a box asked for by handle gets
// its Qt parent.
DUVA_QT_UI_TESTS();

namespace pw = platform::window;
using ui::qt::qs;

namespace {

// A window of the product with a Qt widget behind it.
class Owner {
public:
    Owner() : window_([](const pw::Message&) { return std::intptr_t{0}; }) {
        widget_.resize(300, 200);
        widget_.show();
        ui::bridge::registerOwnerWidget(window_.handle(), &widget_);
    }
    // Runs before the members are destroyed, so the registry never holds a pointer to a dead
    // widget.
    ~Owner() { ui::bridge::unregisterOwnerWidget(window_.handle()); }
    pw::WindowHandle handle() const { return window_.handle(); }
    QWidget& widget() { return widget_; }

private:
    // Declared before window_, so it is built first and destroyed last.
    QWidget widget_;
    pw::ScopedWindow window_;
};

CMessageBoxDlg* openBox() {
    // A dialog with a parent is still a window of its own, so it is listed here. Null means that
    // no box is showing yet, and the timer simply tries again.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<CMessageBoxDlg*>(w); box && box->isVisible()) return box;
    return nullptr;
}

std::vector<std::int32_t> buttonsOf(const CMessageBoxDlg& box) {
    std::vector<std::int32_t> ids;
    // Disabled footer buttons are left out, as they cannot answer the box. The ids keep the order
    // of items().
    for (const auto& [id, w] : box.items())
        if (dynamic_cast<CFooterButton*>(w) && w->isEnabled()) ids.push_back(id);
    return ids;
}

// Pixels of the icon's place that differ from the box's background.
int drawnPixels(CMessageBoxDlg& box) {
    const QImage face = qttest::grab(box);
    const QRect icon = box.item(CMessageBoxDlg::IDC_ICON)->geometry();
    // The area less the pixels in the background colour: a 32 by 32 icon with 700 background
    // pixels gives 1024 - 700 = 324.
    return icon.width() * icon.height() - qttest::countColor(face, icon, QColor(50, 50, 50));
}

} // namespace

TEST(MessageBox, AWorkersQuestionIsTheProductsBoxOverItsOwnerWithTheTypesIconAndButtons) {
    struct Case {
        std::uint32_t type;
        int image;
        std::vector<std::int32_t> buttons;  // from the left
        std::int32_t press;
    } cases[] = {
        {pw::MB_OK | pw::MB_ICONINFORMATION, 332, {pw::IDOK}, pw::IDOK},
        {pw::MB_OKCANCEL | pw::MB_ICONEXCLAMATION, 331, {pw::IDOK, pw::IDCANCEL}, pw::IDCANCEL},
        {pw::MB_YESNO | pw::MB_ICONQUESTION, 330, {pw::IDYES, pw::IDNO}, pw::IDNO},
        {pw::MB_OK | pw::MB_ICONERROR, 333, {pw::IDOK}, pw::IDOK},
        {pw::MB_OK, 0, {pw::IDOK}, pw::IDOK},
    };
    for (const Case& c : cases) {
        Owner owner;
        QTimer user;
        bool seen = false;
        // Plays the user. It runs on the main thread, where the box lives, so it may touch the
        // widgets directly.
        QObject::connect(&user, &QTimer::timeout, [&] {
            CMessageBoxDlg* box = openBox();
            if (!box || seen) return;
            // Set before the checks, so that later ticks neither repeat them nor press a second
            // button.
            seen = true;
            EXPECT_EQ(box->parentWidget(), &owner.widget()) << c.type;
            EXPECT_EQ(box->windowModality(), Qt::WindowModal) << c.type;
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Product")) << c.type;
            // The markup in the text must come back as typed, tags included.
            EXPECT_EQ(qs(box->itemText(CMessageBoxDlg::IDC_TEXT)), QStringLiteral("Remove <b>x</b>?")) << c.type;
            // The skin's header band and the product's face, not the desktop's.
            EXPECT_NE(box->header(), nullptr) << c.type;
            EXPECT_EQ(box->item(CMessageBoxDlg::IDC_TEXT)->font().family(), QString(ui::qt::kFaceName)) << c.type;
            EXPECT_EQ(CMessageBoxDlg::iconImage(c.type), c.image) << c.type;
            auto* icon = box->itemAs<CKavoPicCtrl>(CMessageBoxDlg::IDC_ICON);
            if (c.image) {
                ASSERT_NE(icon, nullptr) << c.type;
                EXPECT_TRUE(icon->loaded()) << c.type;
                EXPECT_TRUE(icon->isVisible()) << c.type;
                // A loaded picture could still be drawn blank, so at least a quarter of its place
                // must differ from the background. For 32 by 32 that is more than 256 pixels.
                EXPECT_GT(drawnPixels(*box), icon->width() * icon->height() / 4) << c.type;
            } else {
                // Without an icon bit in the type the image is 0. The item stays in the dialog but
                // is hidden.
                EXPECT_FALSE(box->item(CMessageBoxDlg::IDC_ICON)->isVisible()) << c.type;
            }
            EXPECT_EQ(buttonsOf(*box), c.buttons) << c.type;
            // The default button (the first) has the focus.
            EXPECT_EQ(box->focusItem(), c.buttons.front()) << c.type;
            // Ends the box, which lets messageBox return on the worker with this button's id.
            box->itemAs<CFooterButton>(c.press)->click();
        });
        user.start(10);
        // Written by the worker and read only after the wait below.
        int answer = 0;
        pw::WorkerThread worker;
        ASSERT_EQ(worker.start([&] { answer = pw::messageBox(owner.handle(), u"Remove <b>x</b>?", u"Product", c.type); }),
                  0u);
        // A plain blocking wait would hang: the box needs this thread's messages to appear and be
        // answered, while the worker waits for that answer.
        worker.waitServingMessages();
        EXPECT_TRUE(seen) << c.type;
        EXPECT_EQ(answer, c.press) << c.type;
    }
}

TEST(MessageBox, SizedToItsTextAndTitleAtEveryScale) {
    const std::u16string longTitle = u"BRIMVALE Duvanel, the folder synchronisation of this PC";
    // 120 letters without a space give word wrapping no place to break, yet the text must stay
    // inside the box.
    const std::u16string path = u"/home/someone/" + std::u16string(120, u'x') + u"/file.txt";
    struct Case {
        std::u16string text, caption;
    } cases[] = {
        {u"Please select a task.", u"BRIMVALE Duvanel"},
        {u"Please select a task.", longTitle},
        {u"There are some items which cannot be synchronized, please check the log for detail information. "
         u"The synchronization process has stopped because of a standby, hibernation or shutdown request.",
         u"BRIMVALE Duvanel"},
        {u"Cannot open\n" + path, u"BRIMVALE Duvanel"},
    };
    for (int dpi : {96, 144, 192}) {
        qttest::ScopedDpi scale(dpi);
        // Filled by the first case and compared in the second, so the order of the cases matters.
        // It starts over at each scale, since widths differ between scales.
        int shortTitleWidth = 0;
        for (const Case& c : cases) {
            CMessageBoxDlg box(c.text, c.caption, pw::MB_OKCANCEL | pw::MB_ICONQUESTION);
            qttest::showActive(box);
            // The first two cases share their text and so get the same label; they differ only in
            // the title.
            const std::string label = std::to_string(dpi) + ": " + platform::toUtf8(c.text).substr(0, 20);
            for (const std::string& p : ui::qt::describeProblems(box)) ADD_FAILURE() << label << ": " << p;
            for (const std::string& p : ui::qt::checkKeys(box)) ADD_FAILURE() << label << ": " << p;
            // The frame has room for the whole title, the text for all its lines.
            EXPECT_GE(box.width(), box.titleRoom()) << label;
            QWidget* text = box.item(CMessageBoxDlg::IDC_TEXT);
            EXPECT_GE(text->height(), QFontMetrics(text->font()).height()) << label;
            EXPECT_LE(text->geometry().right(), box.width()) << label;
            // The icon is the 64-pixel image shown whole at 192 dpi: crisp, never blown up.
            if (dpi == 192) {
                EXPECT_EQ(box.item(CMessageBoxDlg::IDC_ICON)->width(), 64) << label;
            }
            // Only the first case passes both limits, with a title of 16 characters and a text of
            // 21. The later short titles come with long texts, which could widen the box by
            // themselves.
            if (c.caption.size() < 20 && c.text.size() < 30) shortTitleWidth = box.width();
            if (c.caption == longTitle) {
                EXPECT_GT(box.width(), shortTitleWidth) << label;
            }
            box.hide();
        }
    }
}

TEST(MessageBox, KeysAndTheCloseBoxAnswerAsTheTypeAllows) {
    struct Case {
        std::uint32_t type;
        Qt::Key key;
        int result;  // -1: still open
    } cases[] = {
        {pw::MB_OK, Qt::Key_Escape, pw::IDOK},
        {pw::MB_OKCANCEL, Qt::Key_Escape, pw::IDCANCEL},
        {pw::MB_OKCANCEL, Qt::Key_Return, pw::IDOK},
        {pw::MB_YESNO, Qt::Key_Return, pw::IDYES},
        {pw::MB_YESNO, Qt::Key_Escape, -1},
    };
    for (const Case& c : cases) {
        CMessageBoxDlg box(u"Text", u"Caption", c.type);
        // No button id is negative, so -1 remains only while finished has not been emitted.
        int result = -1;
        QObject::connect(&box, &QDialog::finished, [&](int r) { result = r; });
        qttest::showActive(box);
        // The key goes to whichever widget has the focus, as a real one would, so the box must be
        // shown and active first.
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_EQ(result, c.result) << c.type << " " << c.key;
        if (c.result == -1) {
            // A box with only Yes and No has no button that closing could stand for, so the close
            // is refused and no result is sent.
            box.close();  // the frame's close box: a Yes/No box must be answered
            EXPECT_EQ(result, -1) << c.type;
            EXPECT_TRUE(box.isVisible()) << c.type;
        }
        // Hidden rather than closed, because the Yes/No box turns a close down.
        box.hide();
    }
}
