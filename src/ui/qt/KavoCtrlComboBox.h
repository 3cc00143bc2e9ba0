#pragma once
// The dark drop-down list.
#include "ui/qt/BrvComboBox.h"

class CKavoCtrlComboBox : public CBrvComboBox {
    Q_OBJECT
public:
    explicit CKavoCtrlComboBox(QWidget* parent = nullptr) : CBrvComboBox(parent) {
        setDarkColors(true, true);
        paintFrame = true;
    }
};
