#pragma once
// Screen scaling: every window is designed in 96-dpi pixels and scaled to the screen's logical
// resolution. One process-wide state holds that resolution; dialogs keep a copy of it.
#include <cstdint>
#include <functional>

struct _DPI_STATE {
    bool read = false;         // the screen's resolution has been read into the fields below
    std::int32_t dpiX = 96;
    std::int32_t dpiY = 96;
};

// n * numerator / denominator in 64 bits, rounded half away from zero; -1 when the denominator
// is 0 or the result does not fit 32 bits.
std::int32_t mulDiv(std::int32_t n, std::int32_t numerator, std::int32_t denominator);

// n scaled by the state's horizontal or vertical resolution. A state not read yet reads the
// screen first (through the installed reader) and is marked read even when that fails.
std::int32_t scaleX(_DPI_STATE& state, std::int32_t n);
std::int32_t scaleY(_DPI_STATE& state, std::int32_t n);
// The same for a state that is read already (or stays at what it holds).
std::int32_t scaleX(const _DPI_STATE& state, std::int32_t n);
std::int32_t scaleY(const _DPI_STATE& state, std::int32_t n);

// Reads the screen's logical resolution; false when there is no screen to ask. The window
// layer installs one; without it a state keeps 96 by 96.
using DpiReader = std::function<bool(std::int32_t& dpiX, std::int32_t& dpiY)>;
void setDpiReader(DpiReader reader);
// Fills a state that is not read yet.
void readDpi(_DPI_STATE& state);

// The process-wide state, made on first use: not read, 96 by 96. Window thread only.
_DPI_STATE& processDpiState();
// Sets the process-wide state as read with these values (start-up of a tool or a test that
// lays windows out at a chosen scale).
void setProcessDpi(std::int32_t dpiX, std::int32_t dpiY);
