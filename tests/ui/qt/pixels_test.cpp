// What the controls draw, read back pixel by pixel on the offscreen platform.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPainter>
#include <QTest>

#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUi.h"
#include "ui/qt/DlgListBox.h"
#include "ui/qt/KavoCtrlButton.h"
#include "ui/qt/KavoCtrlEdit.h"
#include "ui/qt/KavoListCtrl.h"
#include "ui/qt/MyProgressCtrl.h"
#include "ui/qt/Skins.h"

// Drives real widgets inside a window and checks them either by grabbing their image and sampling
// or counting colours, or by asking the control for its state after synthetic key and mouse
// events. The controls are children of an ActiveWindow declared before them, so they are destroyed
// ahead of their parent. A grab is a snapshot, so a new one is taken after a state change, and
// tests that depend on focus wait for it first because activation is not immediate.
DUVA_QT_UI_TESTS();

namespace {
// The fill behind selected text. It must stay distinct from the text colour (200, 200, 200), since
// both are searched for in the same image.
const QColor kHighlight(128, 0, 0);
} // namespace

TEST(ButtonPixels, DisabledPressedAndNormalFaces) {
    qttest::ActiveWindow stage;
    CKavoCtrlButton button(&stage.widget());
    button.setGeometry(10, 10, 112, 24);
    button.setControlText("Disabled");
    button.show();

    button.setEnabled(false);
    QImage img = qttest::grab(button);
    // Column 5 lies inside the edge lines and row 12 is half of the 24-pixel height; the same
    // point tells the three faces apart below.
    EXPECT_EQ(img.pixelColor(5, 12), QColor(70, 70, 70));
    EXPECT_GT(qttest::countColor(img, img.rect(), QColor(150, 150, 150)), 0);  // the caption
    // The enabled caption colour must be absent as well: finding some grey text alone would not
    // exclude a caption drawn twice in two colours.
    EXPECT_EQ(qttest::countColor(img, img.rect(), QColor(200, 200, 200)), 0);

    button.setEnabled(true);
    button.setDown(true);
    img = qttest::grab(button);
    EXPECT_EQ(img.pixelColor(5, 12), QColor(80, 20, 20));
    EXPECT_GT(qttest::countColor(img, img.rect(), QColor(200, 200, 200)), 0);

    button.setDown(false);
    img = qttest::grab(button);
    EXPECT_EQ(img.pixelColor(5, 12), QColor(50, 50, 50));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(150, 150, 150));    // light edge top left
    EXPECT_EQ(img.pixelColor(111, 23), QColor(100, 100, 100));  // dark edge bottom right
}

TEST(ButtonPixels, TheFocusRectangleIsInsetByThreeScaledPixels) {
    for (int dpi : {96, 144, 192}) {
        qttest::ScopedDpi scale(dpi);
        qttest::ActiveWindow stage;
        CKavoCtrlButton button(&stage.widget());
        button.setDpiState(nullptr);
        const int w = scaleX(processDpiState(), 112), h = scaleX(processDpiState(), 24);
        const int inset = scaleX(processDpiState(), 3);
        button.setGeometry(10, 10, w, h);
        button.show();
        QImage plain = qttest::grab(button);
        // The later corner pixel is plain face while the button has no focus, so a lit pixel there
        // afterwards can only come from gaining focus.
        EXPECT_EQ(plain.pixelColor(inset, inset), QColor(50, 50, 50)) << dpi;
        button.setFocus();
        ASSERT_TRUE(qttest::waitUntil([&] { return button.hasFocus(); })) << dpi;
        const QImage img = qttest::grab(button);
        const QColor focus(200, 200, 200), fill(50, 50, 50);
        EXPECT_EQ(img.pixelColor(inset, inset), focus) << dpi;          // the corner
        // Dots alternate starting with a lit corner: with an inset of 3, x = 3 is lit, 4 is face
        // and 5 is lit again.
        EXPECT_EQ(img.pixelColor(inset + 1, inset), fill) << dpi;       // dotted
        EXPECT_EQ(img.pixelColor(inset + 2, inset), focus) << dpi;
        EXPECT_EQ(img.pixelColor(inset - 1, inset - 1), fill) << dpi;   // nothing outside it
        EXPECT_EQ(img.pixelColor(inset + 1, inset + 1), fill) << dpi;   // nor inside
        // At 96 dpi this is x = 112 - 1 - 3 = 108, which is 105 pixels from the left corner.
        // Continuing the top edge's alternation would leave that odd position blank, so the lit
        // pixel belongs to the right edge's own dots.
        EXPECT_EQ(img.pixelColor(w - 1 - inset, inset), focus) << dpi;  // the right edge
    }
}

TEST(EditPixels, AnUnfocusedFieldNeverShowsItsSelection) {
    qttest::ActiveWindow stage;
    CKavoCtrlEdit edit(&stage.widget());
    // Exists to take the focus away from the field, which needs another widget able to hold it.
    CKavoCtrlButton other(&stage.widget());
    edit.setGeometry(10, 10, 240, 22);
    other.setGeometry(10, 50, 100, 24);
    edit.show();
    other.show();
    edit.setControlText("Selected text");
    edit.setSelection(0, 8);
    other.setFocus();
    ASSERT_TRUE(qttest::waitUntil([&] { return other.hasFocus(); }));
    QImage img = qttest::grab(edit);
    EXPECT_EQ(qttest::countColor(img, img.rect(), kHighlight), 0);
    EXPECT_GT(qttest::countColor(img, img.rect(), QColor(200, 200, 200)), 0);  // the text

    edit.setFocus();
    ASSERT_TRUE(qttest::waitUntil([&] { return edit.hasFocus(); }));
    // Set again once focus has arrived, so the result does not depend on what gaining focus does
    // to an earlier selection.
    edit.setSelection(0, 8);
    img = qttest::grab(edit);
    EXPECT_GT(qttest::countColor(img, img.rect(), kHighlight), 50);
    // The selection starts where the text does and ends at character 8.
    const int top = edit.formattingRect().center().y();
    EXPECT_EQ(img.pixelColor(edit.xOfCharacter(0), top), kHighlight);
    // The end of the selection is exclusive: characters 0 to 7 are highlighted, and x of character
    // 8 is where the fill stops.
    EXPECT_NE(img.pixelColor(edit.xOfCharacter(8) + 1, top), kHighlight);
}

TEST(EditPixels, ALongTextScrollsWithTheCaretAndMouseClicksMapThroughTheScroll) {
    qttest::ActiveWindow stage;
    CKavoCtrlEdit edit(&stage.widget());
    edit.setGeometry(10, 10, 120, 22);
    edit.show();
    edit.setFocus();
    ASSERT_TRUE(qttest::waitUntil([&] { return edit.hasFocus(); }));
    // Sixty wide letters cannot fit in a field 120 pixels wide, so moving to the end has to
    // scroll.
    edit.setControlText(QString(60, QChar('m')));
    EXPECT_EQ(edit.scrollOffset(), 0);  // a new text starts at its start
    QTest::keyClick(&edit, Qt::Key_End);
    EXPECT_GT(edit.scrollOffset(), 0);
    // QRect::right() is the last pixel inside the rectangle, so the position after the final
    // character may lie one further, on the exclusive edge.
    EXPECT_LE(edit.xOfCharacter(60), edit.formattingRect().right() + 1);
    // A click at the left edge lands on the first character shown, not on character 0.
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(edit.formattingRect().left() + 1, 11));
    EXPECT_GT(edit.cursorPosition(), 0);
    // The click and positionAt have to agree on the same x, which holds only if both take the
    // scroll offset into account.
    EXPECT_EQ(edit.cursorPosition(), edit.positionAt(edit.formattingRect().left() + 1));
}

TEST(ListCtrlPixels, ColumnZeroKeepsItsWidthWhenItsDividerIsDraggedOrDoubleClicked) {
    qttest::ActiveWindow stage;
    CKavoListCtrl list(&stage.widget());
    list.setGeometry(0, 0, 380, 150);
    list.addColumn("Task", 80);
    list.addColumn("Operation", 90);
    list.addColumn("Item", 100);
    list.addRow({"Task 1", "Create", "A very long item name that would widen the column"});
    list.show();
    QHeaderView* header = list.header();
    ASSERT_TRUE(qttest::waitUntil([&] { return header->isVisible(); }));
    // Presses on the last pixel of the section, where the header's resize grip is, and moves in
    // two steps so that it sees movement with the button held. Positions are in viewport
    // coordinates and are read afresh on each call, because an earlier drag may have moved the
    // divider.
    auto drag = [&](int column, int by) {
        const int divider = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
        const int y = header->height() / 2;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(divider, y));
        QTest::mouseMove(header->viewport(), QPoint(divider + by / 2, y));
        QTest::mouseMove(header->viewport(), QPoint(divider + by, y));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(divider + by, y));
    };
    drag(0, 40);
    EXPECT_EQ(list.columnWidth(0), 80);
    // Double-clicking a divider is the header's resize-to-contents gesture, a separate path from
    // dragging that has to be blocked for column 0 too.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {},
                       QPoint(header->sectionSize(0) - 1, header->height() / 2));
    EXPECT_EQ(list.columnWidth(0), 80);
    drag(1, 40);  // the same drag on another column resizes it
    // The full distance would give 90 + 40 = 130; the looser bound tolerates pixels lost before
    // the drag takes hold.
    EXPECT_GT(list.columnWidth(1), 100);
    // Items show their text as it is, markup included.
    list.addRow({"<b>x</b>", "", ""});
    EXPECT_EQ(list.topLevelItem(1)->text(0), QString("<b>x</b>"));
}

namespace {
// A row that fills itself with its own colour.
class ColorRow : public QWidget, public IListRow {
public:
    // The counter is written by the destructor, so it must outlive the row.
    ColorRow(QColor c, int* deleted) : color_(c), deleted_(deleted) { resize(200, 30); }
    ~ColorRow() override { ++*deleted_; }
    void onRowSelected() override {}
    void onRowDeselected() override {}
    // Reports the widget's current height, so it follows a later resize instead of repeating the
    // initial 30.
    std::int32_t rowHeight() const override { return height(); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
    int* deleted_;
};
} // namespace

TEST(RowListPixels, ScrollingByOneHidesTheRowAboveTheNewTopAndMovesTheRest) {
    qttest::ActiveWindow stage;
    int deleted = 0;
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    {
        // The inner scope destroys the list before the final count of deleted rows is read.
        CDlgListBox list(&stage.widget());
        list.setGeometry(0, 0, 220, 70);
        list.show();
        for (const QColor& c : colors) {
            std::unique_ptr<IListRow> row = std::make_unique<ColorRow>(c, &deleted);
            int index = -1;
            // The row is passed as a reference to the owning pointer: success hands ownership to
            // the list, failure leaves it with the caller.
            ASSERT_EQ(list.addItem(row, index), S_OK);
        }
        // A row that is no widget cannot be hosted: it comes back.
        struct Bare : IListRow {
            void onRowSelected() override {}
            void onRowDeselected() override {}
            std::int32_t rowHeight() const override { return 10; }
        };
        std::unique_ptr<IListRow> bare = std::make_unique<Bare>();
        int index = -1;
        EXPECT_EQ(list.addItem(bare, index), E_FAIL);
        EXPECT_TRUE(bare);

        QImage img = qttest::grab(*list.viewport());
        EXPECT_EQ(img.pixelColor(10, 5), QColor(Qt::red));
        EXPECT_EQ(img.pixelColor(10, 35), QColor(Qt::green));
        // Rows are 30 high in a view of 70. With row 1 on top, green covers 0 to 29, blue 30 to 59
        // and yellow is cut off at 69; row 4 would begin at 90 and stays hidden.
        list.setTopIndex(1);
        auto* first = dynamic_cast<QWidget*>(list.model().row(0));
        EXPECT_FALSE(first->isVisible());
        img = qttest::grab(*list.viewport());
        EXPECT_EQ(img.pixelColor(10, 5), QColor(Qt::green));
        EXPECT_EQ(img.pixelColor(10, 35), QColor(Qt::blue));
        EXPECT_EQ(img.pixelColor(10, 65), QColor(Qt::yellow));
        EXPECT_FALSE(dynamic_cast<QWidget*>(list.model().row(4))->isVisible());
        // Selecting the last row scrolls it into view.
        list.selectItem(4);
        EXPECT_TRUE(dynamic_cast<QWidget*>(list.model().row(4))->isVisible());
        EXPECT_EQ(list.removeItem(0), S_OK);
        // Removal destroys the row at once; the four left then bring the count to 5.
        EXPECT_EQ(deleted, 1);
    }
    EXPECT_EQ(deleted, 5);  // the rest went with the list, once each
}

TEST(ProgressPixels, HalfAtFiveThousandFullBeyondTheUpperBound) {
    qttest::ActiveWindow stage;
    CMyProgressCtrl bar(&stage.widget());
    bar.setGeometry(0, 0, 200, 12);
    bar.show();
    ASSERT_EQ(bar.initialize(), S_OK);
    const QImage track = loadSkin(ui::qt::SkinKind::Bitmap, 175).scaled(200, 12);
    bar.setPos(5000);
    // The upper bound is 10000, so 5000 of it across 200 pixels gives 100.
    EXPECT_EQ(bar.fillWidth(), 100);
    QImage img = qttest::grab(bar);
    // Columns 90 and 110 lie on either side of the fill's end at 100. The left one also becomes
    // the reference colour for the checks below.
    EXPECT_NE(img.pixelColor(90, 6), img.pixelColor(110, 6));  // bar, then track
    const QColor barColor = img.pixelColor(90, 6);
    bar.setPos(12000);
    EXPECT_EQ(bar.fillWidth(), 200);
    img = qttest::grab(bar);
    EXPECT_EQ(img.pixelColor(199, 6), barColor);  // filled to the end, not past it
    // A negative position is clamped to no fill, as 12000 is clamped to the full width.
    bar.setPos(-300);
    EXPECT_EQ(bar.fillWidth(), 0);
    img = qttest::grab(bar);
    EXPECT_NE(img.pixelColor(2, 6), barColor);
}
