#pragma once
// The three bands of the conflict questions: black across the top and the bottom, dark grey
// between them. Heights are design pixels scaled with the vertical resolution.
#include <cstdint>

#include "ui/core/UiRect.h"

struct ConfirmBands {
    UiRect header;  // black
    UiRect middle;  // RGB(50, 50, 50)
    UiRect footer;  // black
};

// 60 pixels at the top and 45 at the bottom at 96 dpi.
std::int32_t confirmHeaderHeight(std::int32_t dpiY);
std::int32_t confirmFooterHeight(std::int32_t dpiY);
ConfirmBands confirmBands(const UiRect& client, std::int32_t dpiY);
