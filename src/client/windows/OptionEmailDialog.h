#pragma once
// The options sheet's page of mail filters (template 238).
#include "client/windows/OptionPage.h"

class COptionEmailDialog : public COptionPage {
    Q_OBJECT
public:
    explicit COptionEmailDialog(QWidget* sheet);
    static const DialogDef& definition();

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
};
