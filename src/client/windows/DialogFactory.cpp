/*
 * Makes the UI manager's dialogs over the main window and gives each task dialog its way to choose
 * remote folders. Ownership of the dialog goes to the caller.
 */
#include "client/windows/DialogFactory.h"

#include "ui/core/BrowserIds.h"
#include "client/core/IRestoreDialog.h"
#include "client/windows/FolderDlg.h"
#include "client/windows/RemoteFolderDialog.h"
#include "client/windows/RestoreDialog.h"

std::unique_ptr<ITaskDialog> CDialogFactory::createTaskDialog() {
    auto dialog = std::make_unique<CFolderDlg>(parent_);
    dialog->setRemoteChooser([](QWidget* parent, FolderChooser chooser, std::u16string& path, std::int32_t& kind,
                                _FOLDER_ICON& icon) {
        // Everything but RemoteMail counts as files; CFolderDlg calls the chooser only for
        // RemoteFiles and RemoteMail.
        const std::int32_t type = chooser == FolderChooser::RemoteMail ? BROWSER_REMOTE_MAIL : BROWSER_REMOTE_FILES;
        return CRemoteFolderDialog::chooseRemoteFolder(parent, type, path, kind, icon);
    });
    return dialog;
}

std::unique_ptr<IRestoreDialog> CDialogFactory::createRestoreDialog() {
    return restoreMaker_ ? restoreMaker_(parent_) : std::make_unique<CRestoreDialog>(parent_);
}
