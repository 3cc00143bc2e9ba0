#pragma once
// The folder tree dialog (template 240): a tree of folders listed level by level as they are
// expanded, over a source of folders. It is the folder chooser of both programs (this PC's file
// system, with a field for a typed path) and the base of the client's folder browser, which
// adds the mail stores and a sharing server's folders. Its logic is FolderBrowserModel; the
// tree's items mirror the model's nodes.
#include <cstdint>
#include <memory>
#include <string>

#include <QPixmap>

#include "platform/fs/MountTable.h"
#include "ui/core/FolderBrowserModel.h"
#include "ui/core/IFolderSource.h"
#include "ui/qt/KavoBaseDlg.h"

class QTreeWidget;
class QTreeWidgetItem;

class CFolderTreeDlg : public CKavoBaseDlg {
    Q_OBJECT
public:
    explicit CFolderTreeDlg(QWidget* parent = nullptr,
                            platform::fs::MountTable mounts = platform::fs::MountTable::load());
    ~CFolderTreeDlg() override;

    static const DialogDef& definition();

    // The folder chooser: this PC's file system (unless another source was given), its
    // description, whether network folders may be chosen, its message boxes' caption (empty:
    // the product name).
    void setChooser(const std::u16string& description, bool allowNetwork, const std::u16string& caption = {});
    // The browser's type (BrowserIds.h) and where its folders come from.
    void setType(std::int32_t type) { model_.setType(type); }
    void setFolderSource(std::unique_ptr<IFolderSource> source);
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

    std::unique_ptr<IFolderSource> source_;
    FolderBrowserModel model_;
    QPixmap defaultIcon_;
};
