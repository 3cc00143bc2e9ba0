#pragma once
// The folder browser (template 240): the folder tree dialog for choosing a mail folder of this
// PC (type 0) or a sharing server's folder or mail folder (types 1 and 2, over the remote folder
// dialog's connection); with BROWSER_LOCAL_FOLDERS it is the folder chooser.
#include <cstdint>
#include <memory>

#include "ui/qt/FolderTreeDlg.h"

class CDataIO;

class CEmailDialog : public CFolderTreeDlg {
    Q_OBJECT
public:
    explicit CEmailDialog(QWidget* parent = nullptr, platform::fs::MountTable mounts = platform::fs::MountTable::load());
    ~CEmailDialog() override;

    // Types 0 and 2 make the browser's own mail access (E_POINTER, logged, when it cannot be
    // made; the tree then stays empty); BROWSER_LOCAL_FOLDERS lists this PC's file system.
    HRESULT setDlgType(std::int32_t type);
    // Types 1 and 2: the server's data type (1 files, 2 mail) and its folders over the
    // connection the remote folder dialog opened.
    void setRemoteDataType(std::int32_t dataType) { remoteDataType_ = dataType; }
    std::int32_t remoteDataType() const { return remoteDataType_; }
    void setConnection(std::unique_ptr<IFolderSource> serverFolders) { setFolderSource(std::move(serverFolders)); }

private:
    std::unique_ptr<CDataIO> mail_;
    std::int32_t remoteDataType_ = 0;
};
