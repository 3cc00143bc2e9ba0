#pragma once
// The options sheet's page of default actions (template 265).
#include "client/windows/OptionPage.h"

class COptionDefaultDialog : public COptionPage {
    Q_OBJECT
public:
    explicit COptionDefaultDialog(QWidget* sheet);
    static const DialogDef& definition();

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
};
