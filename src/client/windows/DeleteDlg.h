#pragma once
// The question before a run deletes an item that is gone from the source folder (template 138,
// section DLG_CONFIRM). Its logic is DeleteDlgModel; the answer goes into the record through
// askDeleteQuestion.
#include "client/core/DeleteDlgModel.h"
#include "ui/qt/KavoBaseDlg.h"

class CDeleteDlg : public CKavoBaseDlg {
    Q_OBJECT
public:
    explicit CDeleteDlg(QWidget* parent = nullptr);
    static const DialogDef& definition();

    HRESULT setDlgInfo(const _DUVA_DELETE_CONFLICT& record) { return model_.setDlgInfo(record); }
    const ConflictAnswer& answer() const { return model_.answer(); }
    const DeleteDlgModel& model() const { return model_; }

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    void OnCancel() override { model_.onCancel(); }
    void paintEvent(QPaintEvent* event) override;

private:
    dataio::icons::FolderIconContext context_;
    DeleteDlgModel model_;
};
