#pragma once
// The layout checker: what a person would see as broken in a dialog. The window layer takes a
// snapshot of a laid-out dialog; the rules are here, without a toolkit.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/core/UiRect.h"

// A text that a control draws besides its own caption: the title of a list's column, or the
// widest cell of a column.
struct LayoutText {
    std::string what;              // for the report: "column 3 title"
    std::int32_t needed = 0;       // width the whole text takes, its margins included
    std::int32_t room = 0;         // width it is given
    bool elides = false;           // cut with an ellipsis where it is too narrow
    bool mayBeElided = false;      // the window accepts it shortened (a path, a name) ...
    bool toolTipHasText = false;   // ... as long as its tooltip holds the whole text
};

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
    // Where its own text shows without a frame around it (a label, a check box's caption), in
    // the dialog's client coordinates; empty for a control that shows none or frames it.
    UiRect textRect;
    // What it draws on, where that is less than its rectangle (a radio button's face and its
    // caption); empty: the whole rectangle. In the dialog's client coordinates.
    UiRect inkRect;
    std::vector<LayoutText> texts; // texts it draws besides its own
};

struct LayoutSnapshot {
    UiRect client;
    std::vector<LayoutItem> items;
    // The least room between a text without a frame and its neighbour, in pixels at the
    // dialog's scale: closer, they read as one.
    std::int32_t minTextGap = 4;
};

struct LayoutProblem {
    enum class Kind {
        OutsideClient,
        Overlap,
        TextDoesNotFit,        // cut without an ellipsis
        ElidedWithoutToolTip,
        TextElided,            // a text that must show whole is shortened with an ellipsis
        TextTouches,           // a text without a frame sits against its neighbour
    };
    Kind kind;
    std::int32_t id;
    std::int32_t other = 0;        // the second control of an overlap or of a touch
    std::int32_t part = -1;        // which of the control's texts, or -1 for its own

    std::string describe(const LayoutSnapshot& snapshot) const;
    friend bool operator==(const LayoutProblem&, const LayoutProblem&) = default;
};

// Visible controls outside the client area; visible siblings that overlap (unless one of them
// may); texts cut without an ellipsis, elided without their tooltip, or elided where they must
// show whole; texts without a frame closer than minTextGap to the control or text beside them.
std::vector<LayoutProblem> checkLayout(const LayoutSnapshot& snapshot);
