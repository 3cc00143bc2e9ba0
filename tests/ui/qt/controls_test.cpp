// How the controls behave: input, texts, tooltips, sizes.
#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUi.h"
#include "ui/qt/FooterBar.h"
#include "ui/qt/FooterButton.h"
#include "ui/qt/Header.h"
#include "ui/qt/KavoCtrlButton2.h"
#include "ui/qt/KavoCtrlCheckBox.h"
#include "ui/qt/KavoCtrlComboBox.h"
#include "ui/qt/KavoCtrlDateTimePicker.h"
#include "ui/qt/KavoCtrlStatic.h"
#include "ui/qt/KavoPicCtrl.h"
#include "ui/qt/Paint.h"
#include "ui/qt/TransparentPicCtrl.h"

// Drives single Qt widgets with synthetic mouse and key events on a live window and reads back
// their state, geometry and signals. The tests put their controls on an ActiveWindow, set text and
// geometry, and then make the call that lays out or loads, because sizes follow from the caption,
// the font and the current scale. Where sizes are compared with scaled values, a ScopedDpi comes
// first, so that the controls are built at that scale. Expected button widths are worked out from
// the measured caption, so they hold whatever the font's exact metrics are.
DUVA_QT_UI_TESTS();


TEST(CheckBox, TogglesOnAClickThatBeganInsideAndOnSpaceUpOnly) {
    qttest::ActiveWindow stage;
    CKavoCtrlCheckBox box(&stage.widget());
    box.setGeometry(10, 10, 300, 20);
    box.setControlText("&Use default actions");
    box.show();
    QSignalSpy clicks(&box, &QAbstractButton::clicked);
    const QRect click = ui::qt::toQRect(box.parts().click);
    // The press at x = 280 further down relies on this: it must land inside the 300-pixel control
    // but to the right of the caption.
    ASSERT_LT(click.right(), 250);  // the caption ends well before the control does

    QTest::mouseClick(&box, Qt::LeftButton, {}, click.center());
    EXPECT_EQ(box.check(), 1);
    EXPECT_TRUE(box.hasFocus());  // it took the focus as it toggled
    // The check state is already changed here, but the clicked signal may arrive later, so it is
    // waited for.
    EXPECT_TRUE(qttest::waitUntil([&] { return clicks.size() == 1; }));

    // Down outside the caption, up inside: no toggle. Up alone: none either.
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(280, 10));
    QTest::mouseRelease(&box, Qt::LeftButton, {}, click.center());
    QTest::mouseRelease(&box, Qt::LeftButton, {}, click.center());
    EXPECT_EQ(box.check(), 1);

    QTest::keyRelease(&box, Qt::Key_Space);  // up without down
    EXPECT_EQ(box.check(), 1);
    QTest::keyPress(&box, Qt::Key_Space);
    EXPECT_EQ(box.check(), 1);  // not on the way down
    QTest::keyRelease(&box, Qt::Key_Space);
    EXPECT_EQ(box.check(), 0);

    // The key goes to the parent window, not to the box, so it can only work through the shortcut
    // made from the "&U" of the caption.
    QTest::keyClick(&stage.widget(), Qt::Key_U, Qt::AltModifier);  // the mnemonic
    EXPECT_EQ(box.check(), 1);
    qttest::pump();
    // One click each for the mouse, the space bar and the mnemonic. The presses that did not
    // toggle added none.
    EXPECT_EQ(clicks.size(), 3);
}

TEST(Static, AToolTipForACutTextNoneForOneThatFitsAlwaysPlain) {
    qttest::ActiveWindow stage;
    CKavoCtrlStatic label(&stage.widget());
    label.setGeometry(10, 10, 120, 16);
    label.show();
    const QString longPath = "/home/user/Documents/Projects/2024/<b>report</b>.ods";
    label.setControlText(longPath);
    EXPECT_TRUE(label.hasToolTip());
    EXPECT_EQ(label.toolTipText(), longPath);
    // The tooltip is rich text with the markup escaped. Reading it back through a QTextDocument
    // must give the path exactly as it was set.
    EXPECT_FALSE(label.toolTip().contains("<b>"));  // shown as the characters, not bold
    QTextDocument doc;
    doc.setHtml(label.toolTip());
    EXPECT_EQ(doc.toPlainText(), longPath);
    EXPECT_TRUE(label.shownText().contains(QChar(0x2026)));

    // Set before the next text, which is too long for 120 pixels as well: the cut must now spare
    // the file name at the end.
    label.pathEllipsis = true;
    label.setControlText("/home/user/Documents/Projects/2024/Final.ods");
    EXPECT_TRUE(label.shownText().endsWith("/Final.ods")) << label.shownText().toStdString();

    label.setControlText("Short");
    EXPECT_FALSE(label.hasToolTip());
    EXPECT_EQ(label.shownText(), QString("Short"));
    label.setControlText("&Not a mnemonic");
    EXPECT_EQ(label.shownText(), QString("&Not a mnemonic"));

    // A longer tooltip breaks every 64 characters at 96 dpi.
    qttest::ScopedDpi dpi(96);
    label.setDpiState(nullptr);
    label.setControlText(QString(130, QChar('a')));
    doc.setHtml(label.toolTip());
    // 130 characters split into 64 + 64 + 2, which makes two line breaks and a last line of two.
    EXPECT_EQ(doc.toPlainText(), QString(64, QChar('a')) + "\n" + QString(64, QChar('a')) + "\naa");
}

TEST(Footer, ButtonsSizedByTheirCaptionsLeftRightAndMiddle) {
    qttest::ScopedDpi dpi(96);
    qttest::ActiveWindow stage;
    CFooterButton add(&stage.widget()), help(&stage.widget()), middle(&stage.widget()), start(&stage.widget()), preview(&stage.widget());
    add.setControlText("&Add");
    help.setControlText("A caption much wider than the standard");
    start.setControlText("&Start");
    preview.setControlText("Pre&view");
    CFooterBar bar;
    bar.left = {&add, &help};
    bar.right = {&start, &preview};
    bar.middle = &middle;
    // The bar runs from x = 0 to 600 and ends at y = 300. With a height of 24 the buttons start at
    // y = 276.
    bar.layout(0, 600, 300);
    const int helpCaption = ui::qt::captionWidth(help.font(), help.text());
    // The width formula below holds only for a caption that is too wide for the standard button,
    // so make sure this one is.
    ASSERT_GE(helpCaption, 51);
    EXPECT_EQ(add.geometry(), QRect(0, 300 - bar.height(), 67, bar.height()));
    // A standard button is 67 wide with 51 for the caption, which leaves 16 around it. A 200-pixel
    // caption would give 216.
    EXPECT_EQ(help.width(), helpCaption + 67 - 51);
    EXPECT_EQ(help.x(), 67);
    EXPECT_EQ(start.geometry().right(), 599);  // first in the right list: rightmost
    EXPECT_EQ(preview.geometry().right(), start.x() - 1);
    // The middle button takes up what the two lists leave, with no gap and no overlap.
    // QRect::right() is the last pixel inside, hence the +1 and -1.
    EXPECT_EQ(middle.x(), help.geometry().right() + 1);
    EXPECT_EQ(middle.geometry().right(), preview.x() - 1);
    EXPECT_EQ(bar.height(), 24);  // the 48-pixel face at half size
}

TEST(Header, BandSizeAndTheMenuInPlaceOfTheTitleBarMenu) {
    for (int dpi : {96, 192}) {
        qttest::ScopedDpi scale(dpi);
        qttest::ActiveWindow stage;
        CHeader header(&stage.widget());
        // The header takes its scale from the state passed in, so the ScopedDpi has to be in force
        // before this call.
        ASSERT_TRUE(header.initialize(processDpiState()));
        EXPECT_EQ(header.bandHeight(), scaleY(processDpiState(), 14)) << dpi;
        EXPECT_EQ(header.rightWidth(), scaleX(processDpiState(), 120)) << dpi;
        EXPECT_EQ(header.geometry(), QRect(0, 0, stage.widget().width(), header.bandHeight()));
    }
    qttest::ActiveWindow stage;
    CHeader header(&stage.widget());
    header.rightEndId = 9999;
    EXPECT_FALSE(header.initialize(processDpiState()));  // a missing bitmap
    // A failed initialize must leave the header usable: the same object succeeds once the id names
    // an existing bitmap.
    header.rightEndId = 131;
    ASSERT_TRUE(header.initialize(processDpiState()));
    header.show();
    header.setMenuItems({{2001, "About..."}, {2002, "Help..."}});
    QSignalSpy commands(&header, &CHeader::menuCommand);
    header.showMenu(QPoint(5, 5));
    // showMenu returns while the menu is still open, so the test can look up the menu and trigger
    // an entry itself.
    QMenu* menu = header.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), QString("Help..."));
    menu->actions()[1]->trigger();
    ASSERT_EQ(commands.size(), 1);
    // The signal carries the id given to setMenuItems, not the position: the entry at index 1
    // reports 2002.
    EXPECT_EQ(commands[0][0].toInt(), 2002);
    menu->close();
}

TEST(ImageButton, ACaptionWiderThanTheButtonGrowsIt) {
    for (int dpi : {96, 144}) {
        qttest::ScopedDpi scale(dpi);
        qttest::ActiveWindow stage;
        CKavoCtrlButton2 button(&stage.widget());
        button.setDpiState(nullptr);
        button.setGeometry(0, 0, 40, 20);
        button.setControlText("Extract selected items...");
        // Comes after the caption is set, since the width is measured from it. The 40 by 20 given
        // above is too small on purpose.
        button.initialize();
        const _DPI_STATE& s = processDpiState();
        const int caption = ui::qt::captionWidth(button.font(), button.text());
        // Margins and the extra space are scaled one by one and then added, so the rounding
        // matches. Where 6 and 10 stay unscaled, a 150-pixel caption needs 150 + 12 + 10 = 172.
        EXPECT_EQ(button.width(), caption + 2 * scaleX(s, 6) + scaleX(s, 10)) << dpi;
        EXPECT_EQ(button.height(), scaleY(s, 28)) << dpi;
        LayoutItem item;
        button.describeLayout(item);
        EXPECT_TRUE(item.textFits) << dpi;
    }
}

TEST(Pictures, LoadedStretchedAndTransparentIcons) {
    qttest::ActiveWindow stage;
    CKavoPicCtrl logo(227, true, "PNG", &stage.widget()), missing(9999, true, "PNG", &stage.widget());
    CKavoPicCtrl server(146, "PNG", &stage.widget());
    EXPECT_EQ(logo.loaded(), 1);
    EXPECT_EQ(missing.loaded(), 0);
    // The constructor without the flag makes a stretching control.
    EXPECT_TRUE(server.stretch());
    logo.setGeometry(0, 0, 100, 40);
    EXPECT_EQ(logo.imageRect(), QRect(0, 0, 40, 40));  // never wider than high when cut
    QImage img;
    EXPECT_EQ(CKavoPicCtrl::loadImage(313, "PNG", img), 1);
    // The type belongs to the lookup: 313 exists as a PNG, and the same id under another type is
    // not found.
    EXPECT_EQ(CKavoPicCtrl::loadImage(313, "BITMAP", img), 0);

    CTransparentPicCtrl orphan;
    // With neither a parent nor an initialize call, the control refuses the icon.
    EXPECT_EQ(orphan.SetIcon(QPixmap(16, 16)), E_POINTER);
    CTransparentPicCtrl icon(&stage.widget());
    EXPECT_EQ(icon.initialize(32), S_OK);
    EXPECT_EQ(icon.size(), QSize(32, 32));
    // A size of zero is refused, yet the earlier initialize stays in effect: SetIcon still
    // succeeds after it.
    EXPECT_EQ(icon.initialize(0), E_FAIL);
    EXPECT_EQ(icon.SetIcon(QPixmap(32, 32)), S_OK);
}

TEST(ComboAndDate, SelectionTextFitAndTheDropDown) {
    qttest::ActiveWindow stage;
    CKavoCtrlComboBox combo(&stage.widget());
    combo.setGeometry(0, 0, 60, 22);
    combo.addItems({"Folder 1 to Folder 2", "Both ways"});
    combo.setSelectedIndex(1);
    EXPECT_EQ(combo.selectedIndex(), 1);
    EXPECT_EQ(combo.controlText(), QString("Both ways"));
    LayoutItem item;
    combo.describeLayout(item);
    EXPECT_FALSE(item.textFits);  // the longest item is cut at 60 pixels
    // The fit is worked out anew on each describeLayout call, so the wider control reports
    // differently with the same items.
    combo.setGeometry(0, 0, 300, 22);
    combo.describeLayout(item);
    EXPECT_TRUE(item.textFits);

    CKavoCtrlDateTimePicker date(&stage.widget());
    date.setGeometry(0, 40, 160, 22);
    date.show();
    date.setDate(QDate(2024, 3, 31));
    date.setFocus();
    QTest::keyClick(&date, Qt::Key_F4);
    EXPECT_TRUE(date.dropDownOpen());
    auto* calendar = date.findChild<QCalendarWidget*>();
    ASSERT_NE(calendar, nullptr);
    // Stands in for the user picking a day. The pick must both close the drop-down and become the
    // date, here across a month's end.
    emit calendar->clicked(QDate(2024, 4, 2));
    EXPECT_FALSE(date.dropDownOpen());
    EXPECT_EQ(date.date(), QDate(2024, 4, 2));
    // The button opens it too.
    QTest::mouseClick(&date, Qt::LeftButton, {}, date.buttonRect().center());
    EXPECT_TRUE(date.dropDownOpen());
    date.closeDropDown();
    EXPECT_FALSE(date.dropDownOpen());
}
