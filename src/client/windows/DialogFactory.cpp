#include "client/windows/DialogFactory.h"

#include "client/core/IRestoreDialog.h"
#include "client/windows/FolderDlg.h"
#include "client/windows/RestoreDialog.h"

std::unique_ptr<ITaskDialog> CDialogFactory::createTaskDialog() { return std::make_unique<CFolderDlg>(parent_); }

std::unique_ptr<IRestoreDialog> CDialogFactory::createRestoreDialog() {
    return restoreMaker_ ? restoreMaker_(parent_) : std::make_unique<CRestoreDialog>(parent_);
}
