#pragma once
// The layout checker: what a person would see as broken in a dialog. The window layer takes a
// snapshot of a laid-out dialog; the rules are here, without a toolkit.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/core/UiRect.h"

struct LayoutItem {
    std::int32_t id = 0;           // control id (the header band: -1)
    std::string kind;              // for the report
    UiRect rect;                   // in the dialog's client coordinates
    bool visible = true;
    bool overlapAllowed = false;   // the template says it may lie over its siblings
    bool elides = false;           // cuts its text with an ellipsis where it is too narrow
    bool textFits = true;          // the whole text fits as the control draws it
    bool elided = false;           // shown with an ellipsis now
    bool toolTipHasText = false;   // its tooltip holds the whole text
};

struct LayoutSnapshot {
    UiRect client;
    std::vector<LayoutItem> items;
};

struct LayoutProblem {
    enum class Kind { OutsideClient, Overlap, TextDoesNotFit, ElidedWithoutToolTip };
    Kind kind;
    std::int32_t id;
    std::int32_t other = 0;        // the second control of an overlap

    std::string describe(const LayoutSnapshot& snapshot) const;
    friend bool operator==(const LayoutProblem&, const LayoutProblem&) = default;
};

// Visible controls outside the client area, visible siblings that overlap (unless one of them
// may), non-eliding controls whose text does not fit, elided texts without their tooltip.
std::vector<LayoutProblem> checkLayout(const LayoutSnapshot& snapshot);
