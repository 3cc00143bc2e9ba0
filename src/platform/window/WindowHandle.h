#pragma once
// A window as the product addresses it. Handles are never reused, so a handle kept after its
// window was destroyed stays invalid instead of reaching a newer window.
#include <cstdint>
#include <functional>

namespace platform::window {

struct WindowHandle {
    std::uint64_t id = 0;

    explicit operator bool() const { return id != 0; }
    friend bool operator==(WindowHandle, WindowHandle) = default;
};

} // namespace platform::window

template <>
struct std::hash<platform::window::WindowHandle> {
    std::size_t operator()(platform::window::WindowHandle h) const noexcept { return std::hash<std::uint64_t>()(h.id); }
};
