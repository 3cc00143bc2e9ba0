#pragma once
// What the two conflict questions share as windows: their logic (`Model`, built over the
// dialog's items and the system's folder facts) fills them and answers their buttons and Esc,
// the title comes with the texts, and the three bands are painted behind the controls.
#include "client/core/ConflictAnswer.h"
#include "client/windows/ConfirmBandsPaint.h"
#include "dataio/icons/FolderIconContext.h"
#include "ui/qt/KavoBaseDlg.h"
#include "ui/qt/QtText.h"

template <class Model, class Record>
class CConfirmDlg : public CKavoBaseDlg {
public:
    CConfirmDlg(const DialogDef& def, QWidget* parent)
        : CKavoBaseDlg(def, parent), context_(dataio::icons::FolderIconContext::fromSystem()), model_(*this, context_) {}

    // Before the dialog opens.
    HRESULT setDlgInfo(const Record& record) { return model_.setDlgInfo(record); }
    // What its buttons and box left once it ended.
    const ConflictAnswer& answer() const { return model_.answer(); }
    const Model& model() const { return model_; }

protected:
    HRESULT loadUIStrings() override {
        const HRESULT hr = model_.loadUIStrings();
        setWindowTitle(ui::qt::qs(model_.title()));
        return hr;
    }
    void onCommand(std::int32_t id, int) override { model_.onCommand(id); }
    void OnCancel() override { model_.onCancel(); }
    void paintEvent(QPaintEvent*) override { paintConfirmBands(*this, dpiState()); }

    dataio::icons::FolderIconContext context_;
    Model model_;
};
