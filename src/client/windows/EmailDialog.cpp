/*
 * Prepares the folder tree dialog for one browser type by choosing where its folders come from.
 * Local types get their source at once, while remote ones wait for setConnection().
 */
#include "client/windows/EmailDialog.h"

#include "client/core/MailFolderSource.h"
#include "common/log/DebugLog.h"
#include "dataio/Mevro.h"
#include "ui/core/BrowserIds.h"
#include "ui/core/LocalFolderSource.h"

CEmailDialog::CEmailDialog(QWidget* parent, platform::fs::MountTable mounts) : CFolderTreeDlg(parent, std::move(mounts)) {}

// Defined here because the header only declares CDataIO, and deleting mail_ needs the full type.
CEmailDialog::~CEmailDialog() = default;

HRESULT CEmailDialog::setDlgType(std::int32_t type) {
    setType(type);
    if (type == BROWSER_LOCAL_FOLDERS) {
        setFolderSource(std::make_unique<LocalFolderSource>());
        return S_OK;
    }
    if (type == BROWSER_LOCAL_MAIL || type == BROWSER_REMOTE_MAIL) {
        try {
            mail_ = std::make_unique<CMevro>();
        } catch (...) {
            mail_.reset();
            return LOG_FAILED(u" (CEmailDialog::setDlgType)", E_POINTER);
        }
        // The remote mail browser lists the server's stores: its source comes with the connection.
        if (type == BROWSER_LOCAL_MAIL) setFolderSource(std::make_unique<MailFolderSource>(*mail_));
    }
    // A type that matches neither branch, such as remote files, needs no mail access and ends here
    // too.
    return S_OK;
}
