#pragma once
// One posted window message and the system message numbers the product uses.
#include <cstdint>

#include "platform/window/WindowHandle.h"

namespace platform::window {

constexpr std::uint32_t WM_NULL = 0x0000;
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_QUERYENDSESSION = 0x0011;
constexpr std::uint32_t WM_QUIT = 0x0012;
constexpr std::uint32_t WM_POWERBROADCAST = 0x0218;
constexpr std::uint32_t WM_USER = 0x0400;

struct Message {
    WindowHandle hwnd;
    std::uint32_t message = WM_NULL;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

} // namespace platform::window
