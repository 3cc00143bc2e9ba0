#pragma once
// Message boxes on Qt: the product's own box (CMessageBoxDlg), modal to its owner window,
// askable from any thread (the box opens on the GUI thread; the asking thread waits for the
// answer).
#include "platform/window/PromptService.h"

namespace ui::qt {

class QtPromptService : public platform::window::IPromptService {
public:
    int messageBox(platform::window::WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                   std::uint32_t type) override;
    bool callableFromAnyThread() const override { return true; }
};

} // namespace ui::qt
