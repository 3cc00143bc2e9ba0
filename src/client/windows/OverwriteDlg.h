#pragma once
// The question before a run overwrites an item that is newer or changed on both sides
// (template 137, section DLG_CONFIRM). Its logic is OverwriteDlgModel; the answer goes into
// the record through askOverwriteQuestion.
#include "client/core/OverwriteDlgModel.h"
#include "client/windows/ConfirmDlg.h"

class COverwriteDlg : public CConfirmDlg<OverwriteDlgModel, _DUVA_OVERWRITE_CONFLICT> {
public:
    explicit COverwriteDlg(QWidget* parent = nullptr);
    static const DialogDef& definition();

protected:
    bool OnInitDialog() override;
};
