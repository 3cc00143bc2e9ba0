#pragma once
// The question before a run overwrites an item that is newer or changed on both sides
// (template 137, section DLG_CONFIRM). Its logic is OverwriteDlgModel; the answer goes into
// the record through askOverwriteQuestion.
#include "client/core/OverwriteDlgModel.h"
#include "ui/qt/KavoBaseDlg.h"

class COverwriteDlg : public CKavoBaseDlg {
    Q_OBJECT
public:
    explicit COverwriteDlg(QWidget* parent = nullptr);
    static const DialogDef& definition();

    HRESULT setDlgInfo(const _DUVA_OVERWRITE_CONFLICT& record) { return model_.setDlgInfo(record); }
    const ConflictAnswer& answer() const { return model_.answer(); }
    const OverwriteDlgModel& model() const { return model_; }

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    void OnCancel() override { model_.onCancel(); }
    void paintEvent(QPaintEvent* event) override;

private:
    dataio::icons::FolderIconContext context_;
    OverwriteDlgModel model_;
};
