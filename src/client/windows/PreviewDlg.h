#pragma once
// The preview window (template 229, section DLG_PREVIEW): the planned operations of the enabled
// tasks, ticked for the previewed sync, with the run's progress and results. Its logic and its
// CInterface are PreviewDlgModel; the conflict questions of the previewed sync open over it.
#include "client/core/PreviewDlgModel.h"
#include "ui/qt/KavoBaseDlg.h"

class CKavoListCtrl;

class CPreviewDlg : public CKavoBaseDlg {
    Q_OBJECT
public:
    explicit CPreviewDlg(IPreviewHost& host, QWidget* parent = nullptr);
    ~CPreviewDlg() override;
    static const DialogDef& definition();

    // What the engine calls for this window.
    CInterface& engineInterface() { return model_; }
    const PreviewDlgModel& model() const { return model_; }
    CKavoListCtrl* operationsList() const;
    CKavoListCtrl* summaryList() const;

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    std::intptr_t onMessage(const platform::window::Message& msg) override;
    void OnCancel() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateCursor();
    void layoutFooter();

    PreviewDlgModel model_;
};
