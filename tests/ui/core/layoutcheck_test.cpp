#include <gtest/gtest.h>

#include "ui/core/LayoutCheck.h"

namespace {
LayoutItem item(std::int32_t id, UiRect r) {
    LayoutItem i;
    i.id = id;
    i.kind = "static";
    i.rect = r;
    return i;
}
using K = LayoutProblem::Kind;
} // namespace

TEST(LayoutCheck, FindsWhatAPersonWouldSeeAsBroken) {
    LayoutSnapshot s;
    s.client = {0, 0, 300, 200};
    s.items.push_back(item(1, {10, 10, 100, 30}));
    s.items.push_back(item(2, {90, 20, 150, 40}));   // overlaps 1
    s.items.push_back(item(3, {250, 10, 320, 30}));  // past the right edge
    LayoutItem hidden = item(4, {0, 0, 300, 200});
    hidden.visible = false;                           // hidden controls are never checked
    s.items.push_back(hidden);
    LayoutItem over = item(5, {20, 15, 60, 25});
    over.overlapAllowed = true;                       // the template lets it lie over 1
    s.items.push_back(over);
    LayoutItem cut = item(6, {10, 100, 50, 120});
    cut.textFits = false;                             // a button whose caption is cut
    s.items.push_back(cut);
    LayoutItem elided = item(7, {10, 150, 50, 170});
    elided.elides = true;
    elided.textFits = false;
    elided.elided = true;                             // shown with "..." but no tooltip
    s.items.push_back(elided);
    LayoutItem fine = item(8, {60, 150, 100, 170});
    fine.elides = true;
    fine.textFits = false;
    fine.elided = true;
    fine.toolTipHasText = true;
    s.items.push_back(fine);

    auto problems = checkLayout(s);
    EXPECT_EQ(problems, (std::vector<LayoutProblem>{{K::Overlap, 1, 2}, {K::OutsideClient, 3}, {K::TextDoesNotFit, 6},
                                                    {K::ElidedWithoutToolTip, 7}}));
    EXPECT_EQ(problems[1].describe(s), "static 3 at (250,10)-(320,30) lies outside the client area (0,0)-(300,200)");
    EXPECT_EQ(problems[0].describe(s), "static 1 at (10,10)-(100,30) overlaps static 2");
}

TEST(LayoutCheck, TouchingEdgesAreNoOverlap) {
    LayoutSnapshot s;
    s.client = {0, 0, 100, 100};
    s.items.push_back(item(1, {0, 0, 50, 20}));
    s.items.push_back(item(2, {50, 0, 100, 20}));
    s.items.push_back(item(3, {0, 20, 100, 100}));
    EXPECT_TRUE(checkLayout(s).empty());
}

TEST(LayoutCheck, TextsCutWithoutAnEllipsisAreFoundInEveryPlaceTheyShow) {
    LayoutSnapshot s;
    s.client = {0, 0, 400, 300};
    // A list whose column titles and cells tell how wide they are and how much room they have.
    LayoutItem list = item(1, {10, 10, 390, 200});
    list.kind = "list";
    list.texts = {
        {"column 1 title", 60, 60, true},                 // just fits
        {"column 2 title", 64, 60, false},                // "Last modifiec": cut, no ellipsis
        {"column 2 cells", 90, 60, true, false, true},    // a date shortened with "...", tooltip or not
        {"column 3 cells", 200, 80, true, true, true},    // a path shortened, its tooltip whole
        {"column 4 cells", 200, 80, true, true, false},   // a path shortened, no tooltip
    };
    s.items.push_back(list);
    // A one-line label that elides, drawn in a box lower than its font: cut at the bottom
    // with no ellipsis anywhere.
    LayoutItem low = item(2, {10, 220, 200, 230});
    low.elides = true;
    low.textFits = false;
    s.items.push_back(low);

    EXPECT_EQ(checkLayout(s), (std::vector<LayoutProblem>{{K::TextDoesNotFit, 1, 0, 1},
                                                           {K::TextElided, 1, 0, 2},
                                                           {K::ElidedWithoutToolTip, 1, 0, 4},
                                                           {K::TextDoesNotFit, 2}}));
    EXPECT_EQ(checkLayout(s)[0].describe(s),
              "the column 2 title of list 1 at (10,10)-(390,200) (64 px in 60) is cut without an ellipsis");
}

TEST(LayoutCheck, ATextAgainstItsNeighbourReadsAsOneWithIt) {
    LayoutSnapshot s;
    s.client = {0, 0, 400, 100};
    s.minTextGap = 6;
    // "Transfer Type:" whose text ends 1 px before its combo box.
    LayoutItem label = item(1, {10, 10, 120, 30});
    label.textRect = {10, 12, 119, 28};
    LayoutItem combo = item(2, {120, 10, 200, 30});
    combo.kind = "combo box";
    // Two column titles whose boxes leave room but whose texts sit 2 px apart.
    LayoutItem active = item(3, {10, 50, 60, 70});
    active.textRect = {10, 52, 58, 68};
    LayoutItem folder = item(4, {60, 50, 160, 70});
    folder.textRect = {60, 52, 110, 68};
    // Far enough: 6 px between text and box; a text above another is no neighbour.
    LayoutItem spaced = item(5, {210, 10, 262, 30});
    spaced.textRect = {210, 12, 260, 28};
    LayoutItem roomy = item(6, {266, 10, 390, 30});
    roomy.kind = "edit";
    LayoutItem below = item(7, {10, 71, 110, 90});
    below.textRect = {10, 72, 60, 88};
    // A radio button whose box reaches its label but whose face ends 8 px before the text.
    LayoutItem radio = item(8, {300, 40, 320, 60});
    radio.kind = "radio button";
    radio.inkRect = {300, 44, 312, 56};
    LayoutItem runAt = item(9, {320, 40, 390, 60});
    runAt.textRect = {320, 42, 360, 58};
    s.items = {label, combo, active, folder, spaced, roomy, below, radio, runAt};

    const auto problems = checkLayout(s);
    EXPECT_EQ(problems, (std::vector<LayoutProblem>{{K::TextTouches, 1, 2}, {K::TextTouches, 3, 4}}));
    EXPECT_EQ(problems[0].describe(s),
              "the text of static 1 at (10,10)-(120,30) (10,12)-(119,28) is closer than 6 px to combo box 2");

    s.minTextGap = 2;  // at 2 px the label still touches its combo box; the titles do not
    EXPECT_EQ(checkLayout(s), (std::vector<LayoutProblem>{{K::TextTouches, 1, 2}}));
}
