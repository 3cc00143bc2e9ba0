#pragma once
// The message boxes of a dialog's logic: texts from the dialog's section, the product name as
// caption unless another is given, over the dialog's window. They go through the process's
// prompt service, so tests answer them.
#include <cstdint>
#include <string_view>

#include "platform/error/HResult.h"
#include "platform/window/WindowHandle.h"
#include "ui/core/DialogStrings.h"

class DialogPrompt {
public:
    DialogPrompt(const DialogStrings& strings, platform::window::WindowHandle owner)
        : strings_(strings), owner_(owner) {}

    // The key's text with the product name as caption; the button pressed.
    int show(std::u16string_view key, std::uint32_t type) const;
    int showWithCaption(std::u16string_view key, std::u16string_view caption, std::uint32_t type) const;
    // A text of its own (a system error's text, say).
    int showText(std::u16string_view text, std::uint32_t type) const;
    // The unexpected-error text with the code.
    void showError(HRESULT code) const;

    const DialogStrings& strings() const { return strings_; }

private:
    const DialogStrings& strings_;
    platform::window::WindowHandle owner_;
};
