/*
 * First widens the columns too narrow for what they must show, then recovers that room from the
 * shortenable ones in proportion to their surplus over their titles. The total width is kept when
 * the surplus covers the need and grows by the shortfall otherwise.
 */
#include "ui/core/ColumnFit.h"

#include <algorithm>

std::vector<std::int32_t> fitColumnWidths(const std::vector<ColumnNeed>& columns) {
    std::vector<std::int32_t> widths;
    std::int64_t deficit = 0;
    for (const ColumnNeed& c : columns) {
        const std::int32_t want = c.width <= 0 ? 0 : std::max(c.titleNeed, c.mayShorten ? 0 : c.cellNeed);
        widths.push_back(std::max(c.width, want));
        deficit += widths.back() - c.width;
    }
    // Taken from the shortenable columns in proportion to what each can give.
    std::vector<std::int64_t> surplus(columns.size(), 0);
    std::int64_t total = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!columns[i].mayShorten || columns[i].width <= 0) continue;
        surplus[i] = std::max<std::int64_t>(0, widths[i] - columns[i].titleNeed);
        total += surplus[i];
    }
    if (deficit <= 0 || total <= 0) return widths;
    // With surpluses 10 and 20 and a deficit of 10, the shares round down to 3 and 6; the pixel
    // left over comes from the first column, making 4 and 6.
    const std::int64_t take = std::min(deficit, total);
    std::int64_t left = take;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::int64_t part = surplus[i] * take / total;
        widths[i] -= static_cast<std::int32_t>(part);
        surplus[i] -= part;
        left -= part;
    }
    // What rounding left, a pixel at a time from those that can still give.
    for (std::size_t i = 0; left > 0; i = (i + 1) % columns.size()) {
        // The loop ends because take never exceeds total, so enough surplus remains for what is
        // left.
        if (surplus[i] <= 0) continue;
        --widths[i];
        --surplus[i];
        --left;
    }
    return widths;
}
