#include "client/windows/FolderChooser.h"

#include "client/core/BrowserIds.h"
#include "client/windows/EmailDialog.h"
#include "platform/window/PromptService.h"

std::u16string chooseLocalFolder(QWidget* owner, const std::u16string& title) {
    CEmailDialog chooser(owner);
    chooser.setDlgType(BROWSER_LOCAL_FOLDERS);
    // Network folders may be chosen; the caller checks what it can write to.
    chooser.setChooser(title, true);
    std::u16string path;
    _FOLDER_ICON icon;
    std::int32_t kind = 14;
    if (chooser.exec() != platform::window::IDOK || FAILED(chooser.getResult(path, icon, kind))) return {};
    return path;
}
