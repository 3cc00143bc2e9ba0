#pragma once
// The question before a run deletes an item that is gone from the source folder (template 138,
// section DLG_CONFIRM). Its logic is DeleteDlgModel; the answer goes into the record through
// askDeleteQuestion.
#include "client/core/DeleteDlgModel.h"
#include "client/windows/ConfirmDlg.h"

class CDeleteDlg : public CConfirmDlg<DeleteDlgModel, _DUVA_DELETE_CONFLICT> {
public:
    explicit CDeleteDlg(QWidget* parent = nullptr);
    static const DialogDef& definition();

protected:
    bool OnInitDialog() override;
};
