/*
 * Pins down the pixel arithmetic of the hand-drawn controls: tooltips, check boxes, arrows,
 * footer, progress bar, header and image buttons. Apart from the check box's press state, these
 * are calculations from sizes and a DPI state to rectangles, points or widths. Most tests fix a
 * layout at 96 DPI, and several repeat it at a higher DPI to show which sizes scale.
 */
#include <gtest/gtest.h>

#include "ui/core/ControlGeometry.h"

namespace {
// Gives both DPI numbers the same value, so scaling is equal in the two directions.
_DPI_STATE dpi(std::int32_t d) { return _DPI_STATE{true, d, d}; }
}

TEST(ToolTipText, BreaksAfterEveryScaledSixtyFourCharacters) {
    const std::u16string text(130, u'a');
    const std::u16string at96 = breakToolTipText(text, dpi(96));
    EXPECT_EQ(at96, std::u16string(64, u'a') + u"\r\n" + std::u16string(64, u'a') + u"\r\n" + u"aa");
    // 64 * 144 / 96 = 96 characters per line, which leaves 130 - 96 = 34 for the second.
    const std::u16string at144 = breakToolTipText(text, dpi(144));
    EXPECT_EQ(at144, std::u16string(96, u'a') + u"\r\n" + std::u16string(34, u'a'));
    // No break at the very end, none in a short text.
    EXPECT_EQ(breakToolTipText(std::u16string(128, u'b'), dpi(96)),
              std::u16string(64, u'b') + u"\r\n" + std::u16string(64, u'b'));
    EXPECT_EQ(breakToolTipText(u"short", dpi(96)), u"short");
}

TEST(CheckBoxInput, TogglesOnlyForAPressAndReleaseThatBeganInside) {
    const UiRect click{0, 0, 50, 16};
    CheckBoxInput box;
    using T = CheckBoxInput::Toggle;

    // The press only arms the box; the state changes on release, and a release without an armed
    // press returns None.
    box.onMouseDown({10, 8}, click);
    EXPECT_EQ(box.onMouseUp(true), T::RepaintSquare);
    EXPECT_EQ(box.check(), 1);

    box.onMouseDown({60, 8}, click);  // outside: a drag from there does nothing
    EXPECT_EQ(box.onMouseUp(true), T::None);
    EXPECT_EQ(box.onMouseUp(true), T::None);  // a release alone
    EXPECT_EQ(box.onSpaceUp(true), T::None);  // Space up alone
    EXPECT_EQ(box.check(), 1);

    box.onSpaceDown();
    EXPECT_EQ(box.check(), 1);  // not on the way down
    // The argument changes only what the caller must do: true gave RepaintSquare above, false also
    // asks for the focus. The box toggles in both cases.
    EXPECT_EQ(box.onSpaceUp(false), T::FocusAndRepaint);
    EXPECT_EQ(box.check(), 0);
    EXPECT_EQ(box.onSpaceUp(false), T::None);  // the flag went with it
}

TEST(CheckBoxLayout, SquareTextFocusAndClickRectangles) {
    const ControlMetrics m = computeControlMetrics(dpi(96));
    const UiRect item{0, 0, 200, 20};
    CheckBoxParts one = layoutCheckBox(item, 80, 14, 1, m, dpi(96));
    // The 12-pixel square is centred in the 20-pixel item: (20 - 12) / 2 = 4. The text starts at
    // 16 and ends at 16 + 80 = 96.
    EXPECT_EQ(one.square, (UiRect{0, 4, 12, 16}));
    EXPECT_TRUE(one.singleLine);
    EXPECT_EQ(one.text, (UiRect{16, 0, 96, 20}));  // cut to the caption
    EXPECT_EQ(one.click, (UiRect{0, 0, 96, 20}));
    EXPECT_EQ(one.focus, (UiRect{15, 0, 97, 20}));  // grown by one, cut to the item

    // Two lines of 14 make the 28 used below. The 300-pixel caption exceeds the room after the
    // square, so the text runs to the item's right edge at 100.
    CheckBoxParts wrapped = layoutCheckBox(UiRect{0, 0, 100, 40}, 300, 14, 2, m, dpi(96));
    EXPECT_FALSE(wrapped.singleLine);
    EXPECT_EQ(wrapped.text, (UiRect{16, 6, 100, 34}));  // (40 - 28) / 2 down
    EXPECT_EQ(wrapped.click, (UiRect{0, 6, 100, 34}));

    const ControlMetrics m2 = computeControlMetrics(dpi(192));
    CheckBoxParts big = layoutCheckBox(UiRect{0, 0, 400, 40}, 100, 28, 1, m2, dpi(192));
    EXPECT_EQ(big.square.width(), 24);
    EXPECT_EQ(big.text.left, 32);
}

TEST(Triangles, ComboAndPickerArrowsPointDownAtTheRight) {
    const ControlMetrics m = computeControlMetrics(dpi(96));
    auto combo = comboArrow(100, 21, m, dpi(96));
    // The arrow is 12 wide and 6 deep, ending 4 pixels before the right edge. Its top is (21 - 6)
    // / 2, cut to 7, and the tip lies midway at 90.
    EXPECT_EQ(combo[0], (UiPoint{84, 7}));
    EXPECT_EQ(combo[1], (UiPoint{96, 7}));
    EXPECT_EQ(combo[2], (UiPoint{90, 13}));
    PickerButton p = pickerButton(100, 21, m);
    EXPECT_EQ(p.button, (UiRect{82, 0, 100, 21}));
    EXPECT_EQ(p.arrow[0], (UiPoint{86, 7}));
    EXPECT_EQ(p.arrow[2], (UiPoint{91, 12}));
}

TEST(Footer, ButtonWidthsOrderAndMiddle) {
    _DPI_STATE d96 = dpi(96), d120 = dpi(120);
    const UiMetrics m96 = computeUiMetrics(d96), m120 = computeUiMetrics(d120);
    // A button is its caption plus 16 pixels, but at least 67: 40 + 16 falls short, 80 + 16 = 96
    // does not. At 120 DPI the margin is 20 and the minimum 67 * 1.25 = 83.75, rounded to 84.
    EXPECT_EQ(footerButtonWidth(40, m96), 67);
    EXPECT_EQ(footerButtonWidth(80, m96), 96);
    EXPECT_EQ(footerButtonWidth(51, m96), 67);  // exactly the fit: widened by nothing
    EXPECT_EQ(footerButtonWidth(0, m96), 67);
    EXPECT_EQ(footerButtonWidth(40, m120), 84);
    EXPECT_EQ(footerButtonWidth(100, m120), 120);

    // Left buttons are laid out from 0 rightwards, right buttons from 500 leftwards, and the
    // middle takes what remains, 163 to 353. The top is 300 - 24 = 276.
    FooterPlacement f = layoutFooter({67, 96}, {67, 80}, 0, 500, 300, 24);
    ASSERT_EQ(f.left.size(), 2u);
    EXPECT_EQ(f.left[0], (UiRect{0, 276, 67, 300}));
    EXPECT_EQ(f.left[1], (UiRect{67, 276, 163, 300}));
    EXPECT_EQ(f.right[0], (UiRect{433, 276, 500, 300}));  // the first one is the rightmost
    EXPECT_EQ(f.right[1], (UiRect{353, 276, 433, 300}));
    EXPECT_EQ(f.middle, (UiRect{163, 276, 353, 300}));
    EXPECT_EQ(footerHeight(48, dpi(96)), 24);
    EXPECT_EQ(footerHeight(49, dpi(192)), 48);  // half of the bitmap cut to whole pixels, then scaled
}

TEST(Progress, FillClampedToTheBounds) {
    EXPECT_EQ(progressFillWidth(5000, 0, 10000, 200), 100);
    EXPECT_EQ(progressFillWidth(0, 0, 10000, 200), 0);
    EXPECT_EQ(progressFillWidth(10000, 0, 10000, 200), 200);
    EXPECT_EQ(progressFillWidth(12000, 0, 10000, 200), 200);
    EXPECT_EQ(progressFillWidth(-40, 0, 10000, 200), 0);
    EXPECT_EQ(progressFillWidth(3333, 0, 10000, 100), 33);  // cut, not rounded
    // An empty range gives zero width, so the share is never computed with a zero divisor.
    EXPECT_EQ(progressFillWidth(5, 0, 0, 100), 0);          // no range
}

TEST(HeaderAndImageButton, SizesFromTheirBitmaps) {
    // The bitmap is drawn at twice its size: 240 / 2 * 144 / 96 = 180, and 28 / 2 * 1.5 = 21.
    HeaderSize h = headerSize(240, 28, 2.0, dpi(144));
    EXPECT_EQ(h.rightWidth, 180);
    EXPECT_EQ(h.height, 21);

    // A caption wider than the button grows it by both ends plus ten scaled pixels.
    ImageButtonParts grown = layoutImageButton(60, 90, 6, 28, 6, dpi(96));
    EXPECT_EQ(grown.width, 90 + 12 + 10);
    EXPECT_EQ(grown.height, 28);
    EXPECT_EQ(grown.left, (UiRect{0, 0, 6, 28}));
    EXPECT_EQ(grown.right, (UiRect{106, 0, 112, 28}));
    EXPECT_EQ(grown.middle, (UiRect{6, 0, 106, 28}));
    // At 192 DPI the ends and the extra room double, so the caption needs 90 + 24 + 20 = 134,
    // which fits in 150 and leaves the width alone.
    ImageButtonParts kept = layoutImageButton(150, 90, 6, 28, 6, dpi(192));
    EXPECT_EQ(kept.width, 150);
    EXPECT_EQ(kept.height, 56);
    EXPECT_EQ(kept.left.width(), 12);
}
