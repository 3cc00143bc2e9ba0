/*
 * Runs fitColumnWidths over a table of column sets and compares the resulting widths, covering who
 * gives room, how it is shared and where it stops.
 */
#include <gtest/gtest.h>

#include "ui/core/ColumnFit.h"

TEST(ColumnFit, WholeColumnsTakeTheirRoomFromThoseThatMayShorten) {
    struct Case {
        const char* what;
        std::vector<ColumnNeed> columns;
        std::vector<std::int32_t> widths;
    };
    // In these cases a column reads as width, title width, content width and whether it may
    // shorten. With two paths, the first column needs 140 - 80 = 60; the paths can spare 100 and
    // 200, so they give 20 and 40 and end at 130 and 210.
    const Case cases[] = {
        {"everything shows: nothing moves", {{100, 60, 90, false}, {200, 50, 400, true}}, {100, 200}},
        {"a date wider than its column takes from the path",
         {{80, 60, 110, false}, {200, 50, 400, true}},
         {110, 170}},
        {"a title wider than its column, too", {{40, 70, 50, false}, {200, 50, 0, true}}, {70, 170}},
        {"two paths give in proportion to what they can",
         {{80, 60, 140, false}, {150, 50, 0, true}, {250, 50, 0, true}},
         {140, 130, 210}},
        {"never below their own titles: the list then scrolls",
         {{80, 60, 300, false}, {100, 90, 0, true}},
         {300, 90}},
        {"a column that is never shown is left alone", {{0, 60, 300, false}, {100, 20, 0, true}}, {0, 100}},
        {"rounding leaves no pixel over", {{10, 10, 13, false}, {10, 5, 0, true}, {10, 5, 0, true}, {10, 5, 0, true}},
         {13, 9, 9, 9}},
    };
    for (const Case& c : cases) EXPECT_EQ(fitColumnWidths(c.columns), c.widths) << c.what;
}
