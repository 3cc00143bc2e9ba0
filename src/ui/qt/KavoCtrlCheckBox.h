/*
 * Turns both dark colour flags off when built; checking stays the base's.
 */
#pragma once
// The dark check box.
#include "ui/qt/BrvCheckBox.h"

class CKavoCtrlCheckBox : public CBrvCheckBox {
public:
    explicit CKavoCtrlCheckBox(QWidget* parent = nullptr) : CBrvCheckBox(parent) { setDarkColors(false, false); }
};
