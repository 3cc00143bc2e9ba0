/*
 * Scales design pixels to the screen's resolution with rounded integer arithmetic. The scaleX and
 * scaleY overloads for a changeable state call readDpi first, which asks the installed reader
 * once; the const overloads use whatever the state holds. The reader must therefore be installed
 * before the first scaling, because a state marked as read is not filled again.
 */
#include "ui/core/DpiState.h"

#include <limits>
#include <utility>

namespace {

DpiReader& reader() {
    static DpiReader r;
    return r;
}

} // namespace

std::int32_t mulDiv(std::int32_t n, std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0) return -1;
    const std::int64_t product = static_cast<std::int64_t>(n) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const std::uint64_t p = product < 0 ? -static_cast<std::uint64_t>(product) : static_cast<std::uint64_t>(product);
    const std::uint64_t d = denominator < 0 ? -static_cast<std::uint64_t>(static_cast<std::int64_t>(denominator))
                                            : static_cast<std::uint64_t>(denominator);
    // Adding half the divisor rounds the magnitude: 7 * 144 / 96 is 10.5, and (1008 + 48) / 96
    // gives 11; -7 gives -11.
    const std::uint64_t q = (p + d / 2) / d;  // half away from zero on the magnitude
    // A negative result may be one larger in magnitude, since -2147483648 still fits 32 bits.
    if (q > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + (negative ? 1 : 0)) return -1;
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(q)) : static_cast<std::int32_t>(q);
}

void setDpiReader(DpiReader r) { reader() = std::move(r); }

void readDpi(_DPI_STATE& state) {
    if (state.read) return;
    // The reader fills copies, so a failed or non-positive reading leaves the state's own values
    // untouched.
    std::int32_t x = state.dpiX, y = state.dpiY;
    if (reader() && reader()(x, y) && x > 0 && y > 0) {
        state.dpiX = x;
        state.dpiY = y;
    }
    state.read = true;
}

std::int32_t scaleX(_DPI_STATE& state, std::int32_t n) {
    readDpi(state);
    return mulDiv(n, state.dpiX, 96);
}

std::int32_t scaleY(_DPI_STATE& state, std::int32_t n) {
    readDpi(state);
    return mulDiv(n, state.dpiY, 96);
}

std::int32_t scaleX(const _DPI_STATE& state, std::int32_t n) { return mulDiv(n, state.dpiX, 96); }

std::int32_t scaleY(const _DPI_STATE& state, std::int32_t n) { return mulDiv(n, state.dpiY, 96); }

_DPI_STATE& processDpiState() {
    static _DPI_STATE state;
    return state;
}

void setProcessDpi(std::int32_t dpiX, std::int32_t dpiY) {
    _DPI_STATE& s = processDpiState();
    s.dpiX = dpiX;
    s.dpiY = dpiY;
    s.read = true;
}
