#pragma once
// The folder browser (template 240): a tree of folders listed level by level as they are
// expanded, for choosing a mail folder of this PC (type 0), a sharing server's folder or mail
// folder (types 1 and 2, over the remote folder dialog's connection), or a folder of this PC's
// file system (the folder chooser, with a field for a typed path). Its logic is
// FolderBrowserModel; the tree's items mirror the model's nodes.
#include <cstdint>
#include <memory>
#include <string>

#include <QPixmap>

#include "client/core/FolderBrowserModel.h"
#include "client/core/IFolderSource.h"
#include "platform/fs/MountTable.h"
#include "ui/qt/KavoBaseDlg.h"

class CDataIO;
class QTreeWidget;
class QTreeWidgetItem;

class CEmailDialog : public CKavoBaseDlg {
    Q_OBJECT
public:
    explicit CEmailDialog(QWidget* parent = nullptr, platform::fs::MountTable mounts = platform::fs::MountTable::load());
    ~CEmailDialog() override;

    static const DialogDef& definition();

    // Types 0 and 2 make the browser's own mail access (E_POINTER, logged, when it cannot be
    // made; the tree then stays empty); BROWSER_LOCAL_FOLDERS lists this PC's file system.
    HRESULT setDlgType(std::int32_t type);
    // Types 1 and 2: the server's data type (1 files, 2 mail) and its folders over the
    // connection the remote folder dialog opened.
    void setRemoteDataType(std::int32_t dataType) { remoteDataType_ = dataType; }
    std::int32_t remoteDataType() const { return remoteDataType_; }
    void setConnection(std::unique_ptr<IFolderSource> serverFolders);
    // Any other source of folders in place of the type's own.
    void setFolderSource(std::unique_ptr<IFolderSource> source);
    // The folder chooser: its description and whether network folders may be chosen.
    void setChooser(const std::u16string& description, bool allowNetwork);
    // After IDOK: the chosen path, icon record and kind.
    HRESULT getResult(std::u16string& path, _FOLDER_ICON& icon, std::int32_t& kind) const;

    FolderBrowserModel& model() { return model_; }
    QTreeWidget* tree() const;
    // The tree item of a node, or null.
    QTreeWidgetItem* itemOf(const FolderNode* node) const;

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    void OnCancel() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void addItems(QTreeWidgetItem* parent, FolderNode& node);
    QIcon iconOf(const FolderNode& node) const;
    static FolderNode* nodeOf(QTreeWidgetItem* item);

    std::unique_ptr<CDataIO> mail_;
    std::unique_ptr<IFolderSource> source_;
    FolderBrowserModel model_;
    std::int32_t remoteDataType_ = 0;
    QPixmap defaultIcon_;
};
