#pragma once
// The extract window (template 262, section DLG_SAVE): what happened to the task's items from
// a restore point on, and the extraction of saved copies into a folder the user chooses. Its
// logic and its CInterface are SaveDlgModel.
#include <functional>

#include "client/core/SaveDlgModel.h"
#include "ui/qt/KavoBaseDlg.h"

class CKavoListCtrl;

class CSaveDialog : public CKavoBaseDlg {
    Q_OBJECT
public:
    // How the destination is asked for (a folder chooser by default).
    using FolderChooser = std::function<std::u16string(QWidget* owner, const std::u16string& title)>;

    explicit CSaveDialog(QWidget* parent = nullptr, FolderChooser chooser = {});
    ~CSaveDialog() override;
    static const DialogDef& definition();

    void setRestoreInfo(std::int64_t pointTime, const RestorePointList& points, const _DUVA_TASK_DATA& task,
                        CSyncManager& engine) {
        model_.setRestoreInfo(pointTime, points, task, engine);
    }
    CInterface& engineInterface() { return model_; }
    const SaveDlgModel& model() const { return model_; }
    CKavoListCtrl* itemList() const;

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    std::intptr_t onMessage(const platform::window::Message& msg) override;
    void OnCancel() override { model_.onCancel(); }
    void paintEvent(QPaintEvent* event) override;

private:
    dataio::icons::FolderIconContext context_;
    FolderChooser chooser_;
    SaveDlgModel model_;
};
