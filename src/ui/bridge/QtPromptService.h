#pragma once
// Message boxes on Qt: a QMessageBox with plain text, modal to its owner window, askable from
// any thread (the box opens on the GUI thread; the asking thread waits for the answer).
#include "platform/window/PromptService.h"

class QMessageBox;
class QWidget;

namespace ui::bridge {

class QtPromptService : public platform::window::IPromptService {
public:
    int messageBox(platform::window::WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                   std::uint32_t type) override;
    bool callableFromAnyThread() const override { return true; }

    // The box for a MB_ type, not shown yet (on the GUI thread).
    static QMessageBox* makeBox(QWidget* owner, std::u16string_view text, std::u16string_view caption,
                                std::uint32_t type);
    // IDOK, IDCANCEL, IDYES or IDNO for the box's result; 0 for anything else.
    static int answerFor(int boxResult);
};

} // namespace ui::bridge
