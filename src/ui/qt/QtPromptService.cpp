#include "ui/qt/QtPromptService.h"

#include <string>

#include "ui/bridge/RunDialog.h"
#include "ui/qt/MessageBoxDlg.h"

namespace ui::qt {

int QtPromptService::messageBox(platform::window::WindowHandle owner, std::u16string_view text,
                                std::u16string_view caption, std::uint32_t type) {
    // The texts are copied now: the box is made on the GUI thread while this thread waits.
    const std::u16string t(text), c(caption);
    return ui::bridge::runDialogFromAnyThread(owner, [&](QWidget* parent) { return new CMessageBoxDlg(t, c, type, parent); });
}

} // namespace ui::qt
