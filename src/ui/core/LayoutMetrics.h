#pragma once
// The shared layout metrics: design values in 96-dpi pixels, each scaled with the horizontal
// resolution (heights included), and the time that marks a task never synchronised.
#include <cstdint>

#include "ui/core/DpiState.h"

struct UiMetrics {
    std::int32_t UI_FOOTER_BUTTON_WIDTH;   // 67: width of a footer button
    std::int32_t UI_FOOTER_TEXT_FIT;       // 51: widest footer caption that fits that width
    std::int32_t UI_ICON_LARGE;            // 48
    std::int32_t UI_ICON_MEDIUM;           // 32
    std::int32_t UI_ICON_SMALL;            // 16
    std::int32_t UI_FONT_LARGE;            // 18
    std::int32_t UI_FONT_MEDIUM;           // 16
    std::int32_t UI_FONT_NORMAL;           // 15
    std::int32_t UI_FONT_SMALL;            // 13
    std::int32_t UI_TITLE_BAND_HEIGHT;     // 67
    std::int32_t UI_MAIN_BAND_HEIGHT;      // 25
    std::int32_t UI_MAIN_BOTTOM_TOP;       // 395
    std::int32_t UI_MAIN_BOTTOM_HEIGHT;    // 50
    std::int64_t UI_TIME_NEVER;            // local 3000-12-31 00:00:00, seconds since 1970
};

// The metrics of the owner-drawn controls.
struct ControlMetrics {
    std::int32_t UI_CHECK_BOX_SIZE;        // 12
    std::int32_t UI_CHECK_TEXT_GAP;        // 4
    std::int32_t UI_COMBO_ARROW_WIDTH;     // 12
    std::int32_t UI_COMBO_FRAME_WIDTH;     // 1
    std::int32_t UI_PICKER_ARROW_WIDTH;    // 10
    std::int32_t UI_PICKER_ARROW_MARGIN;   // 4
    std::int32_t UI_EDIT_CLIP_EXTRA;       // 4 minus the scaled value of 2
};

// The tables for a state (read first when it is not). UI_TIME_NEVER follows the time zone in
// force at the call.
UiMetrics computeUiMetrics(_DPI_STATE& state);
ControlMetrics computeControlMetrics(const _DPI_STATE& state);

// The process's tables, computed once from the process-wide state on first use; every window
// of the process sees the same values. Window thread only.
const UiMetrics& uiMetrics();
const ControlMetrics& controlMetrics();

// Local 3000-12-31 00:00:00 with daylight saving left to the time library.
std::int64_t uiTimeNever();
