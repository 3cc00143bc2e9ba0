/*
 * Adds only construction settings to the base picker: both dark colour flags and the frame.
 */
#pragma once
// The dark date field.
#include "ui/qt/BrvDateTimePicker.h"

class CKavoCtrlDateTimePicker : public CBrvDateTimePicker {
public:
    explicit CKavoCtrlDateTimePicker(QWidget* parent = nullptr) : CBrvDateTimePicker(parent) {
        setDarkColors(true, true);
        paintFrame = true;
    }
};
