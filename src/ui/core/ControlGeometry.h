#pragma once
// Where the owner-drawn and skinned controls put their parts, as plain functions of their
// sizes, so that painting, input handling and layout all use the same rectangles.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/DpiState.h"
#include "ui/core/LayoutMetrics.h"
#include "ui/core/UiRect.h"

// Tooltip text: a carriage return and a line feed after every scaleX(64) characters, as long as
// characters follow that place.
std::u16string breakToolTipText(std::u16string_view text, const _DPI_STATE& dpi);

// Check box parts for an item rectangle and a caption measured by the caller: its one-line
// width, its line height and the number of lines it takes when wrapped to the text width.
struct CheckBoxParts {
    UiRect square;   // UI_CHECK_BOX_SIZE square at the left edge, centred vertically
    UiRect text;     // where the caption is drawn; cut to the caption's width when it fits one line
    UiRect focus;    // the text rectangle grown by scaleX(1), cut to the item
    UiRect click;    // the item's left edge to the text's right edge, the text's top to bottom
    bool singleLine = true;
};
CheckBoxParts layoutCheckBox(const UiRect& item, std::int32_t textWidth, std::int32_t lineHeight,
                             std::int32_t wrappedLines, const ControlMetrics& metrics, const _DPI_STATE& dpi);

// The check box's own input: the button goes down inside the click rectangle and comes up
// again, or Space goes down and comes up. Everything else leaves the check state alone.
class CheckBoxInput {
public:
    enum class Toggle { None, RepaintSquare, FocusAndRepaint };

    void onMouseDown(UiPoint at, const UiRect& click) {
        if (click.contains(at)) mouseDownInside_ = true;
    }
    Toggle onMouseUp(bool focused) {
        if (!mouseDownInside_) return Toggle::None;
        mouseDownInside_ = false;
        return toggle(focused);
    }
    void onSpaceDown() { spaceDown_ = true; }
    Toggle onSpaceUp(bool focused) {
        if (!spaceDown_) return Toggle::None;
        spaceDown_ = false;
        return toggle(focused);
    }
    // A mnemonic or a call from the owner toggles at once.
    Toggle toggle(bool focused) {
        check_ = check_ ? 0 : 1;
        return focused ? Toggle::RepaintSquare : Toggle::FocusAndRepaint;
    }

    std::int32_t check() const { return check_; }
    void setCheck(std::int32_t check) { check_ = check ? 1 : 0; }

private:
    std::int32_t check_ = 0;
    bool mouseDownInside_ = false;
    bool spaceDown_ = false;
};

// Filled drop-down triangles: corners left, right, bottom tip.
std::array<UiPoint, 3> comboArrow(std::int32_t width, std::int32_t height, const ControlMetrics& metrics,
                                  const _DPI_STATE& dpi);
struct PickerButton {
    UiRect button;                 // at the right edge, 2 * margin + arrow wide
    std::array<UiPoint, 3> arrow;
};
PickerButton pickerButton(std::int32_t width, std::int32_t height, const ControlMetrics& metrics);

// Footer buttons: a caption narrower than UI_FOOTER_TEXT_FIT keeps the standard width, a wider
// one widens the button by the difference.
std::int32_t footerButtonWidth(std::int32_t captionWidth, const UiMetrics& metrics);
// The footer's height for the normal face bitmap's height (drawn at twice the design size).
std::int32_t footerHeight(std::int32_t bitmapHeight, const _DPI_STATE& dpi);
struct FooterPlacement {
    std::vector<UiRect> left;    // in list order, from the left edge rightwards
    std::vector<UiRect> right;   // in list order, the first one rightmost
    UiRect middle;               // between the two groups
};
FooterPlacement layoutFooter(const std::vector<std::int32_t>& leftWidths, const std::vector<std::int32_t>& rightWidths,
                             std::int32_t leftX, std::int32_t rightX, std::int32_t bottomY, std::int32_t height);

// The header band: the right-end bitmap's size in design pixels, scaled.
struct HeaderSize {
    std::int32_t rightWidth;
    std::int32_t height;
};
HeaderSize headerSize(std::int32_t rightBitmapWidth, std::int32_t rightBitmapHeight, double skinScale,
                      const _DPI_STATE& dpi);

// The filled width of a progress bar; a position outside the bounds is taken at the nearer bound.
std::int32_t progressFillWidth(std::int32_t position, std::int32_t lower, std::int32_t upper, std::int32_t width);

// The three-slice image button: its size (grown when the caption is wider than the button) and
// its slices, for slice images of L, M (middle height) and R design pixels.
struct ImageButtonParts {
    std::int32_t width;
    std::int32_t height;
    UiRect left, middle, right;
};
ImageButtonParts layoutImageButton(std::int32_t clientWidth, std::int32_t captionWidth, std::int32_t leftWidth,
                                   std::int32_t middleHeight, std::int32_t rightWidth, const _DPI_STATE& dpi);
