/*
 * Passes true for both dark colour flags and turns the frame on when built.
 */
#pragma once
// The dark drop-down list.
#include "ui/qt/BrvComboBox.h"

class CKavoCtrlComboBox : public CBrvComboBox {
public:
    explicit CKavoCtrlComboBox(QWidget* parent = nullptr) : CBrvComboBox(parent) {
        setDarkColors(true, true);
        paintFrame = true;
    }
};
