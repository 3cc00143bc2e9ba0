/*
 * Gives the controls shared RGB constants, declared inline so that sources including them use the
 * same objects.
 */
#pragma once
// The colours of the dark look.
#include <QColor>

namespace ui::qt {

inline const QColor kDarkBackground{50, 50, 50};
inline const QColor kDarkText{200, 200, 200};
inline const QColor kDarkDisabledText{150, 150, 150};
inline const QColor kDarkDisabledBackground{70, 70, 70};
// This and the two edges repeat defaults written out in CBrvControlBase; change both together.
inline const QColor kPressedBackground{80, 20, 20};
inline const QColor kLightEdge{150, 150, 150};
inline const QColor kDarkEdge{100, 100, 100};
inline const QColor kListBackground{100, 100, 100};
inline const QColor kSkinDisabledCaption{134, 137, 103};

} // namespace ui::qt
