#pragma once
// The options sheet's page of file filters (template 263).
#include "client/windows/OptionPage.h"

class COptionFileDialog : public COptionPage {
    Q_OBJECT
public:
    explicit COptionFileDialog(QWidget* sheet);
    static const DialogDef& definition();

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
};
