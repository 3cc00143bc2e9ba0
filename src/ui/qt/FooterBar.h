#pragma once
// The footer along a dialog's bottom edge: left-aligned buttons from the left, right-aligned
// buttons from the right (the first one rightmost), and one window filling the space between.
// The buttons belong to the dialog; the bar only places them.
#include <vector>

#include "ui/core/DpiState.h"

class CFooterButton;
class QWidget;

struct CFooterBar {
    std::vector<CFooterButton*> left;
    std::vector<CFooterButton*> right;
    QWidget* middle = nullptr;
    _DPI_STATE* dpi = nullptr;  // the dialog's; the process's when none

    // Places the footer: its height from the normal face, each button's width from its caption.
    void layout(int leftX, int rightX, int bottomY);
    // The height the footer takes.
    int height() const;
};
