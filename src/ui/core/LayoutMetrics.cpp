/*
 * Fills the two metric tables by scaling fixed design values through one DPI state, and keeps one
 * copy of each for the process.
 */
#include "ui/core/LayoutMetrics.h"

#include <ctime>

UiMetrics computeUiMetrics(_DPI_STATE& state) {
    readDpi(state);
    auto s = [&](std::int32_t n) { return scaleX(state, n); };
    // Values are matched to fields by position, so this list must follow the order of the struct.
    return UiMetrics{s(67), s(51), s(48), s(32), s(16), s(18), s(16), s(15), s(13), s(67), s(25), s(395), s(50),
                     uiTimeNever()};
}

ControlMetrics computeControlMetrics(const _DPI_STATE& state) {
    auto s = [&](std::int32_t n) { return scaleX(state, n); };
    // The last value shrinks as the scale grows: 2 when s(2) is 2, 0 when it is 4.
    return ControlMetrics{s(12), s(4), s(12), s(1), s(10), s(4), 4 - s(2)};
}

const UiMetrics& uiMetrics() {
    static const UiMetrics metrics = computeUiMetrics(processDpiState());
    return metrics;
}

const ControlMetrics& controlMetrics() {
    static const ControlMetrics metrics = [] {
        // computeControlMetrics takes a const state and cannot read it itself.
        readDpi(processDpiState());
        return computeControlMetrics(processDpiState());
    }();
    return metrics;
}

std::int64_t uiTimeNever() {
    std::tm t{};
    t.tm_year = 3000 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t));
}
