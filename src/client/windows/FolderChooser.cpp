#include "client/windows/FolderChooser.h"

#include <QDir>
#include <QFileDialog>

#include "ui/qt/QtText.h"

std::u16string chooseLocalFolder(QWidget* owner, const std::u16string& title) {
    const QString chosen = QFileDialog::getExistingDirectory(
        owner, ui::qt::qs(title), QDir::homePath(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    return ui::qt::u16(chosen);
}
