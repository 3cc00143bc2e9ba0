/*
 * Works out where the parts of skinned controls go: tooltip line breaks, check boxes, drop-down
 * arrows, footers, headers, progress bars and image buttons. The functions hold no state and draw
 * nothing. They take the DPI state as const, which selects the scaleX and scaleY that never ask
 * the screen, so the caller must pass a state that has already been read. Values from the metrics
 * structs are used as given, while literal distances and bitmap sizes are scaled here.
 */
#include "ui/core/ControlGeometry.h"

#include <algorithm>

std::u16string breakToolTipText(std::u16string_view text, const _DPI_STATE& dpi) {
    const std::int32_t n = scaleX(dpi, 64);
    // A zero would divide by zero below, and mulDiv answers -1 when the scaled value does not fit;
    // either way the text comes back unbroken.
    if (n <= 0) return std::u16string(text);
    std::u16string out;
    // Room for two more characters per full line: 130 characters at n = 64 break after 64 and 128,
    // so 134 are reserved.
    out.reserve(text.size() + text.size() / static_cast<std::size_t>(n) * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        // Counts UTF-16 units and ignores spaces and line breaks already in the text. At n = 64 a
        // text of 128 gets one break, since nothing follows its last character.
        if ((i + 1) % static_cast<std::size_t>(n) == 0 && i + 1 < text.size()) out.append(u"\r\n");
    }
    return out;
}

CheckBoxParts layoutCheckBox(const UiRect& item, std::int32_t textWidth, std::int32_t lineHeight,
                             std::int32_t wrappedLines, const ControlMetrics& m, const _DPI_STATE& dpi) {
    CheckBoxParts p;
    const std::int32_t s = m.UI_CHECK_BOX_SIZE;
    const std::int32_t squareTop = item.top + (item.height() - s) / 2;
    p.square = {item.left, squareTop, item.left + s, squareTop + s};
    p.text = {item.left + s + m.UI_CHECK_TEXT_GAP, item.top, item.right, item.bottom};
    p.singleLine = textWidth <= p.text.width();
    if (p.singleLine) {
        p.text.right = std::min(p.text.right, p.text.left + textWidth);
    } else {
        const std::int32_t lines = std::max<std::int32_t>(wrappedLines, 1);
        // Centres the wrapped block but never starts above the item. In an item 40 high, two lines
        // of 15 run from 5 to 35; three lines need 45, so they start at 0 and are cut at 40.
        p.text.top = item.top + std::max<std::int32_t>(0, (item.height() - lines * lineHeight) / 2);
        p.text.bottom = std::min(item.bottom, p.text.top + lines * lineHeight);
    }
    const std::int32_t grow = scaleX(dpi, 1);
    p.focus = p.text.inset(-grow, -grow).intersected(item);
    p.click = {item.left, p.text.top, p.text.right, p.text.bottom};
    return p;
}

std::array<UiPoint, 3> comboArrow(std::int32_t w, std::int32_t h, const ControlMetrics& m, const _DPI_STATE& dpi) {
    const std::int32_t a = m.UI_COMBO_ARROW_WIDTH;
    const std::int32_t margin = scaleX(dpi, 4);
    // The tip lies half an arrow width below the base: w = 100, h = 24, a = 8 and margin 4 give
    // (88, 8), (96, 8) and (92, 12).
    return {UiPoint{w - margin - a, h / 3}, UiPoint{w - margin, h / 3}, UiPoint{w - a / 2 - margin, h / 3 + a / 2}};
}

PickerButton pickerButton(std::int32_t w, std::int32_t h, const ControlMetrics& m) {
    const std::int32_t a = m.UI_PICKER_ARROW_WIDTH;
    const std::int32_t margin = m.UI_PICKER_ARROW_MARGIN;
    PickerButton b;
    b.button = {w - (2 * margin + a), 0, w, h};
    b.arrow = {UiPoint{w - a - margin, h / 3}, UiPoint{w - margin, h / 3}, UiPoint{w - a / 2 - margin, h / 3 + a / 2}};
    return b;
}

std::int32_t footerButtonWidth(std::int32_t captionWidth, const UiMetrics& m) {
    if (captionWidth < m.UI_FOOTER_TEXT_FIT) return m.UI_FOOTER_BUTTON_WIDTH;
    // The two cases meet at the limit: with a fit of 60 and a standard width of 80, captions of 59
    // and 60 both give 80, and 75 gives 95.
    return captionWidth + m.UI_FOOTER_BUTTON_WIDTH - m.UI_FOOTER_TEXT_FIT;
}

std::int32_t footerHeight(std::int32_t bitmapHeight, const _DPI_STATE& dpi) {
    // The half is cut to a whole pixel before scaling: 61 becomes 30, which is 45 at 144 dpi.
    return scaleX(dpi, static_cast<std::int32_t>(bitmapHeight / 2.0));
}

FooterPlacement layoutFooter(const std::vector<std::int32_t>& leftWidths, const std::vector<std::int32_t>& rightWidths,
                             std::int32_t leftX, std::int32_t rightX, std::int32_t bottomY, std::int32_t height) {
    FooterPlacement f;
    const std::int32_t top = bottomY - height;
    std::int32_t x = leftX;
    for (std::int32_t w : leftWidths) {
        f.left.push_back(UiRect::fromSize(x, top, w, height));
        x += w;
    }
    std::int32_t r = rightX;
    for (std::int32_t w : rightWidths) {
        f.right.push_back(UiRect{r - w, top, r, top + height});
        r -= w;
    }
    // When the two groups overlap, the middle gets zero width instead of a negative one.
    f.middle = {x, top, std::max(x, r), top + height};
    return f;
}

HeaderSize headerSize(std::int32_t rightBitmapWidth, std::int32_t rightBitmapHeight, double skinScale,
                      const _DPI_STATE& dpi) {
    return {scaleX(dpi, static_cast<std::int32_t>(rightBitmapWidth / skinScale)),
            scaleY(dpi, static_cast<std::int32_t>(rightBitmapHeight / skinScale))};
}

std::int32_t progressFillWidth(std::int32_t position, std::int32_t lower, std::int32_t upper, std::int32_t width) {
    const std::int64_t range = static_cast<std::int64_t>(upper) - lower;
    if (range <= 0 || width <= 0) return 0;
    // std::clamp needs lower <= upper, which the range check above has ensured.
    const std::int64_t pos = std::clamp<std::int64_t>(position, lower, upper);
    return static_cast<std::int32_t>(static_cast<double>(pos - lower) * width / static_cast<double>(range));
}

ImageButtonParts layoutImageButton(std::int32_t clientWidth, std::int32_t captionWidth, std::int32_t leftWidth,
                                   std::int32_t middleHeight, std::int32_t rightWidth, const _DPI_STATE& dpi) {
    ImageButtonParts p;
    const std::int32_t l = scaleX(dpi, leftWidth), r = scaleX(dpi, rightWidth);
    // A caption of 100 on a client width of 90 with a left slice of 12 gives 100 + 24 + 10 = 134
    // at 96 dpi.
    p.width = clientWidth < captionWidth ? captionWidth + 2 * l + scaleX(dpi, 10) : clientWidth;
    p.height = scaleY(dpi, middleHeight);
    p.left = {0, 0, l, p.height};
    p.right = {p.width - r, 0, p.width, p.height};
    p.middle = {l, 0, std::max(l, p.width - r), p.height};
    return p;
}
