/*
 * Runs the folder tree dialog modally as a chooser and returns the path it ended with; an end
 * other than IDOK, or a failed result, gives an empty string.
 */
#include "ui/qt/FolderChooser.h"

#include "platform/window/PromptService.h"
#include "ui/qt/FolderTreeDlg.h"

std::u16string chooseLocalFolder(QWidget* owner, const std::u16string& title, bool allowNetwork,
                                 const std::u16string& caption) {
    CFolderTreeDlg chooser(owner);
    chooser.setChooser(title, allowNetwork, caption);
    std::u16string path;
    _FOLDER_ICON icon;
    std::int32_t kind = 14;
    if (chooser.exec() != platform::window::IDOK || FAILED(chooser.getResult(path, icon, kind))) return {};
    return path;
}
