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
