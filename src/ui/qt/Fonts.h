#pragma once
// Fonts in pixels from our own scaling; Qt's idea of the screen resolution never enters.
#include <QFont>

#include "ui/core/DpiState.h"

namespace ui::qt {

// The family that stands in for the system's sans-serif dialog faces (metric-compatible with
// the face the layouts were designed with).
inline constexpr const char* kFaceName = "Liberation Sans";

// The dialogs' text font: 8 points, 11 pixels high at 96 dpi, scaled.
QFont dialogFont(const _DPI_STATE& dpi);
// `base` with a cell height (ascent plus descent) of at most `cellHeight` pixels, as the
// font-height metrics give them.
QFont fontOfCellHeight(const QFont& base, int cellHeight);
// The combo box's own font: the face at a cell height of scaled 16, normal weight.
QFont comboFont(const _DPI_STATE& dpi);

} // namespace ui::qt
