/*
 * Clears both dark colour flags at construction and inherits all its other behaviour.
 */
#pragma once
// The dark radio button.
#include "ui/qt/BrvRadioButton.h"

class CKavoCtrlRadioButton : public CBrvRadioButton {
public:
    explicit CKavoCtrlRadioButton(QWidget* parent = nullptr) : CBrvRadioButton(parent) { setDarkColors(false, false); }
};
