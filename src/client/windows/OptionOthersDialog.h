#pragma once
// The options sheet's page of other settings (template 264): port, backup size, restore
// points and the schedule. Each label is as wide as its text, the field after it 10 pixels
// (scaled) to its right, so that longer texts fit.
#include "client/windows/OptionPage.h"

class COptionOthersDialog : public COptionPage {
    Q_OBJECT
public:
    explicit COptionOthersDialog(QWidget* sheet);
    static const DialogDef& definition();

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    // A click on the label of a radio button counts for the button.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layoutRows();
};
