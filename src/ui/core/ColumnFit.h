#pragma once
// Widths of a report list's columns so that what must show whole does: every title, and every
// cell of a column that may not be shortened (a date, a size, a count). The room they need is
// taken from the columns that may be shortened (names, paths), down to their own titles.
#include <cstdint>
#include <vector>

struct ColumnNeed {
    std::int32_t width = 0;        // now; 0: a column that is never shown, left alone
    std::int32_t titleNeed = 0;    // width of the whole title with its margins
    std::int32_t cellNeed = 0;     // width of the widest whole cell with its margins
    bool mayShorten = false;       // its cells may be shown shortened
};

// The new width of each column.
std::vector<std::int32_t> fitColumnWidths(const std::vector<ColumnNeed>& columns);
