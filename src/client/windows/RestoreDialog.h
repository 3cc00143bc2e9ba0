#pragma once
// The restore window (template 239, section DLG_RESTORE): rolls one task back to one of its
// restore points, and opens the extract window on a point's history. Its logic and its
// CInterface are RestoreDlgModel. The UI manager opens it through the dialog factory.
#include <functional>

#include "client/core/IRestoreDialog.h"
#include "client/core/RestoreDlgModel.h"
#include "client/windows/SaveDialog.h"
#include "ui/qt/KavoBaseDlg.h"

class CKavoListCtrl;

class CRestoreDialog : public CKavoBaseDlg, public IRestoreDialog {
    Q_OBJECT
public:
    // `loader` reads a task's points (the store by default); `chooser` is the extract window's.
    explicit CRestoreDialog(QWidget* parent = nullptr, RestoreDlgModel::PointLoader loader = {},
                            CSaveDialog::FolderChooser chooser = {});
    ~CRestoreDialog() override;
    static const DialogDef& definition();

    // IRestoreDialog: before the window opens, the task, the engine that runs the restore and
    // the task's number; then the window, modally.
    HRESULT setTaskInfo(const _DUVA_TASK_DATA& task, CSyncManager& engine, std::uint32_t taskNo) override {
        model_.setTaskInfo(task, engine, taskNo);
        return S_OK;
    }
    int doModal() override { return exec(); }

    CInterface& engineInterface() { return model_; }
    const RestoreDlgModel& model() const { return model_; }
    CKavoListCtrl* pointList() const;
    // The extract window while Detail has it open, else null.
    CSaveDialog* detailWindow() const { return detail_; }

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    std::intptr_t onMessage(const platform::window::Message& msg) override;
    void OnCancel() override { model_.onCancel(); }
    void paintEvent(QPaintEvent* event) override;

private:
    void placeFacts();
    void openDetail(std::int64_t pointTime, const RestorePointList& points);

    CSaveDialog::FolderChooser chooser_;
    RestoreDlgModel model_;
    CSaveDialog* detail_ = nullptr;
};
